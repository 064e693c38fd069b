#!/bin/sh
# The runs that the profile-guided release build is measured on: the
# Markdown jobs, on a document like the notes and manuals a preview shows
# (several times over, so that its counts outweigh start-up), then on every
# seed of the engine's fuzzing (the CommonMark examples and the extensions).
#   packaging/pgo/train.sh INSTRUMENTED_TAVOK_KIT SOURCE_DIR
# Fails if the training document fails to render.
# Only Markdown: training the readers as well, on the test workbooks,
# made GCC take the Markdown paths for lukewarm and md 9% slower than
# without a profile; functions the training never runs are compiled as
# without one.
set -u
tool=$1
src=$2
for job in md md-blocks; do
  for i in 1 2 3 4; do
    "$tool" $job < "$src/packaging/pgo/training.md" > /dev/null || exit 1
  done
  # A seed that is not UTF-8 is refused, which is fine here.
  for f in "$src"/fuzz/corpus/markdown/* "$src"/README.md; do
    "$tool" $job < "$f" > /dev/null 2>&1
  done
done
exit 0
