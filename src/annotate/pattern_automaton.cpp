#include "annotate/pattern_automaton.h"

#include <algorithm>

namespace tavok {

namespace {
// Full 256-entry rows (1 KiB each) for the root and depth one, and for depth
// two as well while the rows stay within this many.
constexpr std::size_t kMaxDenseRows = 4096;

std::size_t common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size()), i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}
}  // namespace

PatternAutomaton::Node PatternAutomaton::add(std::string_view pattern) {
  patterns_.push_back(pattern);
  return static_cast<Node>(patterns_.size() - 1);
}

void PatternAutomaton::build() {
  // The trie in preorder, from the patterns in byte order: each pattern
  // shares with the trie exactly its common prefix with the one before, so
  // its new nodes hang off the path of that one, and siblings come in byte
  // order.
  std::vector<Node> order(patterns_.size());
  for (Node i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](Node a, Node b) { return patterns_[a] < patterns_[b]; });
  // A pattern adds at most its length in nodes: room for that many at once,
  // as growing by doubling would hold up to twice as much.
  std::size_t most = 1;
  for (std::string_view p : patterns_) most += p.size();
  std::vector<Node> parent{kRoot};
  std::vector<std::uint32_t> depth{0};
  std::vector<unsigned char> byte{0};
  parent.reserve(most);
  depth.reserve(most);
  byte.reserve(most);
  std::vector<Node> path{kRoot};
  key_node_.assign(patterns_.size(), kRoot);
  std::string_view previous;
  for (Node k : order) {
    std::string_view p = patterns_[k];
    path.resize(common_prefix(previous, p) + 1);
    for (std::size_t d = path.size(); d <= p.size(); ++d) {
      parent.push_back(path.back());
      depth.push_back(static_cast<std::uint32_t>(d));
      byte.push_back(static_cast<unsigned char>(p[d - 1]));
      path.push_back(static_cast<Node>(parent.size() - 1));
    }
    key_node_[k] = path[p.size()];
    previous = p;
  }
  std::vector<Node>().swap(order);
  std::vector<std::string_view>().swap(patterns_);

  // Breadth-first numbers: a counting sort by depth that keeps preorder
  // within a depth, so that the children of a node stay together, in byte
  // order, and in the order of their parents.
  const std::size_t n = parent.size();
  std::uint32_t max_depth = 0;
  for (std::uint32_t d : depth) max_depth = std::max(max_depth, d);
  std::vector<std::size_t> start(std::size_t{max_depth} + 2, 0);
  for (std::uint32_t d : depth) ++start[d + 1];
  for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
  const std::size_t shallow = start[std::min<std::size_t>(2, max_depth + 1)];
  const std::size_t shallower3 = start[std::min<std::size_t>(3, max_depth + 1)];
  dense_rows_ = static_cast<Node>(shallower3 <= kMaxDenseRows ? shallower3 : shallow);
  std::vector<Node> number(n);
  for (std::size_t v = 0; v < n; ++v) number[v] = static_cast<Node>(start[depth[v]]++);
  std::vector<std::uint32_t>().swap(depth);
  for (Node& key : key_node_) key = number[key];

  byte_.assign(n, 0);
  first_child_.assign(n + 1, 0);
  for (std::size_t v = 1; v < n; ++v) {
    byte_[number[v]] = byte[v];
    ++first_child_[number[parent[v]] + 1];
  }
  first_child_[0] = 1;
  for (std::size_t v = 1; v <= n; ++v) first_child_[v] += first_child_[v - 1];
  std::vector<Node>().swap(parent);
  std::vector<unsigned char>().swap(byte);
  std::vector<Node>().swap(number);

  dense_.assign(std::size_t{dense_rows_} << 8, kRoot);
  for (Node v = 0; v < dense_rows_; ++v) {
    for (Node e = first_child_[v]; e < first_child_[v + 1]; ++e) {
      dense_[(std::size_t{v} << 8) | byte_[e]] = e;
    }
  }
  // Breadth first, a node's failure link is known before its children's.
  fail_.assign(n, kRoot);
  for (Node v = 0; v < n; ++v) {
    for (Node e = first_child_[v]; e < first_child_[v + 1]; ++e) {
      fail_[e] = v == kRoot ? kRoot : step(fail_[v], byte_[e]);
    }
  }
}

}  // namespace tavok
