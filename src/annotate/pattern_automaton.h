// A multi-pattern substring automaton (Aho-Corasick) over bytes. It lets the
// annotate job find, in one pass over a text, every pattern of a set that
// occurs in it: all quotes against all passages, or all candidate cell texts
// against one quote, in time linear in the texts instead of quotes x
// passages.
//
// The trie is built from the sorted patterns, so that it needs no table of
// edges: numbered breadth first, the children of a node are consecutive and
// in byte order, and a node is its failure link, the first of its children
// and the byte that leads to it (nine bytes), with full rows for the few
// nodes nearest the root.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavok {

class PatternAutomaton {
 public:
  using Node = std::uint32_t;
  static constexpr Node kRoot = 0;

  // Adds a pattern (before build); returns a key for the node where it
  // ends. The pattern's bytes must stay in place until build. Equal
  // patterns end at the same node; the empty pattern ends at the root.
  // After build, node(key) gives the node.
  Node add(std::string_view pattern);

  // Lays out the trie and computes the failure links; call once, after the
  // last add.
  void build();
  Node node(Node key) const { return key_node_[key]; }

  // The state after reading byte `c` in state `s`: the node of the longest
  // suffix of the text read so far that is a prefix of some pattern.
  Node step(Node s, unsigned char c) const {
    for (;;) {
      if (s < dense_rows_) {
        Node next = dense_[(std::size_t{s} << 8) | c];
        if (next != kRoot || s == kRoot) return next;
      } else {
        for (Node e = first_child_[s], end = first_child_[s + 1]; e < end; ++e) {
          if (byte_[e] == c) return e;
          if (byte_[e] > c) break;
        }
      }
      s = fail_[s];
    }
  }

  std::size_t node_count() const { return fail_.empty() ? 1 : fail_.size(); }
  // The node of the longest proper suffix of `v`'s string that is a node;
  // nodes are numbered breadth first, so fail(v) < v for every v but the root.
  Node fail(Node v) const { return fail_.empty() ? kRoot : fail_[v]; }

 private:
  std::vector<std::string_view> patterns_;  // until build
  std::vector<Node> key_node_;              // after build: pattern -> node

  // Nodes in breadth-first order: the byte on the edge into each, the
  // first child of each (the children of v are first_child_[v] up to
  // first_child_[v + 1]), the failure links, and full rows for the root and
  // the shallowest nodes.
  std::vector<unsigned char> byte_;
  std::vector<Node> first_child_;
  std::vector<Node> fail_;
  std::vector<Node> dense_;
  Node dense_rows_ = 0;
};

}  // namespace tavok
