/*
 * Runs and destroys a tree of owned nodes depth first. A subclass that calls the Action here gets
 * its children run, then its own Restore override. The stream methods throw unless overridden.
 */
#include "gr/tree.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/error.h"

namespace moxa::gr {

TgrTree::~TgrTree() {
  // Children go first to last, each subtree completely before the next.
  const std::size_t count = children_.size();
  // std::vector does not specify the order in which it destroys its elements, so the order is
  // forced here.
  for (std::size_t i = 0; i < count; ++i) children_[i].reset();
}

void TgrTree::ReadFromStream(std::istream&, bool) {
  throw platform::Error("Abstract error: " + ClassName() + " does not implement ReadFromStream");
}

void TgrTree::WriteToStream(std::ostream&, bool) {
  throw platform::Error("Abstract error: " + ClassName() + " does not implement WriteToStream");
}

bool TgrTree::Action() {
  // Taken once, so a child appended during the walk first runs on the next call.
  const int32_t count = Count();
  for (int32_t i = 0; i < count; ++i) children_[static_cast<std::size_t>(i)]->Action();
  if (AutoRestore) Restore();
  return true;
}

bool TgrTree::Restore() { return true; }

void TgrTree::InitWithTag(int32_t tag) { Tag = tag; }

TgrTree* TgrTree::Add(std::unique_ptr<TgrTree> child) {
  if (!child) return nullptr;
  children_.push_back(std::move(child));
  return children_.back().get();
}

TgrTree* TgrTree::GetChild(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

std::string TgrTree::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : mangled;
  // The demangler allocates with malloc; free also accepts the null it returns on failure.
  std::free(demangled);
  return name;
}

}  // namespace moxa::gr
