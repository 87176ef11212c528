#include "apply/fields/file_page.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "apply/fields/file_attach.h"
#include "base/text.h"
#include "platform/cdp/dom.h"

namespace kestrova::apply {
namespace {

constexpr base::Duration kAttachPoll = 300 * base::Millisecond;

constexpr std::string_view kBoxScript = R"JS(function () {
  var el = this;
  for (var n = 0; n < 4 && el.parentElement; n++) {
    el = el.parentElement;
    if (el.matches('[role=group], fieldset, form')) break;
  }
  return el === this ? null : el;
})JS";

constexpr std::string_view kTextScript = R"JS(function () { return this.innerText || this.textContent || ""; })JS";

// The resolved path, or empty when it does not resolve.
std::string real(const std::string& path) {
  if (path.empty()) return "";
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return "";
  return buf;
}

bool within(const std::string& path, const std::string& dir) {
  if (dir.empty()) return false;
  std::string d = dir;
  if (!d.ends_with('/')) d.push_back('/');
  return path.starts_with(d);
}

}  // namespace

base::Context WithFilePlaces(const base::Context& ctx, filePlaces places) {
  return base::WithValue(ctx, filePlacesKey, std::make_shared<const filePlaces>(std::move(places)));
}

const filePlaces* filePlacesOf(const base::Context& ctx) {
  const std::shared_ptr<const filePlaces>* p = ctx.Value(filePlacesKey);
  return p != nullptr ? p->get() : nullptr;
}

base::Result<std::string> allowedFile(const std::string& path, const std::string& resume, const std::string& letter,
                                      const filePlaces* places) {
  const std::string r = real(path);
  struct stat st{};
  if (r.empty() || ::stat(r.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return base::Fail(ErrFileNotAllowed);
  if (r == real(resume) || r == real(letter)) return r;
  if (places != nullptr) {
    if (within(r, real(places->FilesDir))) return r;
    for (const std::string& p : places->Picked) {
      if (r == real(p)) return r;
    }
  }
  return base::Fail(ErrFileNotAllowed);
}

std::optional<element> fileBox(const base::Context& ctx, const element& input) {
  cdp::EvalOptions byRef;
  byRef.ReturnByValue = false;
  base::Result<cdp::RemoteObject> r = input.page.CallFunctionOn(ctx, input.objectID, std::string(kBoxScript), {}, byRef);
  if (!r || r->Type != "object" || r->Subtype == "null" || r->ObjectID.empty()) return std::nullopt;
  return element{input.page, r->ObjectID};
}

bool attached(const base::Context& ctx, const cdp::Page& page, const std::optional<element>& box,
              const std::string& name, const control& c, base::Duration wait) {
  const base::Time until = base::Now().Add(wait);
  while (true) {
    if (!read(ctx, page, c).empty()) return true;
    if (box && !name.empty()) {
      base::Result<cdp::RemoteObject> t = box->page.CallFunctionOn(ctx, box->objectID, std::string(kTextScript));
      if (t && t->Value.is_string() && t->Value.get<std::string>().find(name) != std::string::npos) return true;
    }
    if (!base::Now().Add(kAttachPoll).Before(until)) return false;
    // The wait ends with the run: a cancelled run does not sit out the rest.
    if (!base::SleepFor(ctx, kAttachPoll)) return false;
  }
}

base::Status attachFile(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                        const controlRef& c, const std::string& path, base::Duration wait) {
  TRY_ASSIGN(element input, el(ctx, page, destination, c.ID));
  std::optional<element> box = fileBox(ctx, input);
  point(ctx, input, "click");
  TRY(cdp::SetFileInputFiles(ctx, page, input.objectID, {path}));
  const control shown{.ID = c.ID, .Kind = "file", .Type = c.Type};
  if (!attached(ctx, page, box, std::filesystem::path(path).filename().string(), shown, wait)) {
    TRY(ctx.Err());
    return base::Fail(ErrFileNotAttached);
  }
  return base::Ok();
}

}  // namespace kestrova::apply
