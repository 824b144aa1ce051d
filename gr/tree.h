#pragma once
// TgrTree: the scene node every rendering object derives from. A node owns an
// ordered list of children and has a per-frame Action: the node's own set-up,
// then its children in append order, then Restore when AutoRestore is set.
//
// Virtual constructors: a class's C++ constructor gives that class's defaults
// (the described Create); `Create<T>()` and `CreateWithTag<T>(tag)` make a T.
// CreateWithTag yields T's defaults with Tag set, through the virtual
// `InitWithTag`, which a subclass may extend (calling the parent's first).
//
// ReadFromStream / WriteToStream throw platform::Error naming the class when
// the class does not implement them.
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace moxa::gr {

class TgrTree {
 public:
  TgrTree() = default;
  virtual ~TgrTree();
  TgrTree(const TgrTree&) = delete;
  TgrTree& operator=(const TgrTree&) = delete;

  virtual void ReadFromStream(std::istream& stream, bool flag);
  virtual void WriteToStream(std::ostream& stream, bool flag);
  // Runs the children in order (each child's result ignored), then Restore
  // when AutoRestore; returns true. Subclasses do their own set-up first and
  // then call this.
  virtual bool Action();
  // Undoes what the node's own Action set up; nothing here.
  virtual bool Restore();
  // Stores the tag; the C++ constructor has already given the defaults.
  virtual void InitWithTag(int32_t tag);

  // Appends a child, which the node then owns; returns it. Null is ignored.
  TgrTree* Add(std::unique_ptr<TgrTree> child);
  template <class T>
  T* Add(std::unique_ptr<T> child) {
    T* raw = child.get();
    Add(std::unique_ptr<TgrTree>(std::move(child)));
    return raw;
  }
  // The child at `index`, or null when index is outside 0 .. Count() - 1.
  TgrTree* GetChild(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(children_.size()); }

  void SetAutoRestore(bool value) { AutoRestore = value; }
  void SetTag(int32_t value) { Tag = value; }

  std::string Name;
  int32_t Tag = 0;
  bool AutoRestore = true;

 protected:
  // "moxa::gr::TgrTree" or the actual class's name, for error texts.
  std::string ClassName() const;

 private:
  std::vector<std::unique_ptr<TgrTree>> children_;
};

template <class T, class... Args>
std::unique_ptr<T> Create(Args&&... args) {
  return std::make_unique<T>(std::forward<Args>(args)...);
}

template <class T, class... Args>
std::unique_ptr<T> CreateWithTag(int32_t tag, Args&&... args) {
  auto node = std::make_unique<T>(std::forward<Args>(args)...);
  node->InitWithTag(tag);
  return node;
}

}  // namespace moxa::gr
