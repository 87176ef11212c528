/*
 * Builds the nodes behind Error values and the operations that layer them. Every constructor and
 * assignment here leaves node_ non-null, which lets the header's accessors dereference it
 * unchecked. Wrap and Join compose the full text up front and store the causes in the new node; Is
 * later reaches them by walking the nodes and comparing pointers.
 */
#include "base/errors.h"

namespace kestrova::base {

Error::Error() : node_(std::make_shared<detail::TextNode>(std::string(), std::vector<Error>{})) {}

Error::Error(std::shared_ptr<const ErrorNode> node) : node_(std::move(node)) {
  if (!node_) node_ = std::make_shared<detail::TextNode>(std::string(), std::vector<Error>{});
}

namespace {
// Built once on first use and then shared, so two moved-from Errors compare equal, unlike two
// default ones.
const std::shared_ptr<const ErrorNode>& MovedFromNode() {
  static const std::shared_ptr<const ErrorNode> node =
      std::make_shared<detail::TextNode>(std::string(), std::vector<Error>{});
  return node;
}
}  // namespace

Error::Error(Error&& o) noexcept : node_(std::move(o.node_)) { o.node_ = MovedFromNode(); }

Error& Error::operator=(Error&& o) noexcept {
  if (this != &o) {
    node_ = std::move(o.node_);
    o.node_ = MovedFromNode();
  }
  return *this;
}

Error Error::New(std::string text) {
  return Error(std::make_shared<detail::TextNode>(std::move(text), std::vector<Error>{}));
}

Error Error::WithWrapped(std::string text, std::vector<Error> wrapped) {
  return Error(std::make_shared<detail::TextNode>(std::move(text), std::move(wrapped)));
}

bool Is(const Error& err, const Error& target) {
  return Walk(err, [&](const Error& e) { return e == target; });
}

Error Wrap(const Error& cause, std::string_view prefix) {
  std::string text;
  text.reserve(prefix.size() + 2 + cause.Message().size());
  text.append(prefix).append(": ").append(cause.Message());
  return Error::WithWrapped(std::move(text), {cause});
}

Error Join(std::vector<Error> errs) {
  if (errs.size() == 1) return errs.front();
  std::string text;
  for (size_t i = 0; i < errs.size(); ++i) {
    if (i) text.push_back('\n');
    text.append(errs[i].Message());
  }
  // The text is finished before this line because errs gives up its contents here.
  return Error::WithWrapped(std::move(text), std::move(errs));
}

}  // namespace kestrova::base
