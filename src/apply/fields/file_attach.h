#pragma once
// Attaching one local file to a form's file input, and which local files a
// reviewed draft may attach at all. These touch neither side's control
// record, so the step filler and the kept-tab operations share them.
#include <memory>
#include <set>
#include <string>

#include "apply/fields/field_page.h"
#include "apply/page/run_context.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

inline const base::Error ErrFileNotAttached = base::Error::New("file did not attach");
inline const base::Error ErrFileNotAllowed = base::Error::New("apply: the file is not one the form may take");

// The places besides the tailored résumé and letter from which a file may
// be attached: the data folder's imported files, and the files the user
// picked through the file dialog (absolute paths). A path that came from
// page content is in neither.
struct filePlaces {
  std::string FilesDir;
  std::set<std::string> Picked;
};
inline constexpr base::ContextKey<std::shared_ptr<const filePlaces>> filePlacesKey{"apply.filePlaces"};
base::Context WithFilePlaces(const base::Context& ctx, filePlaces places);
// The places the context carries; null when none.
const filePlaces* filePlacesOf(const base::Context& ctx);

// The real path of `path` when it is a regular file (after resolving every
// link) that is the résumé, the letter, a picked file, or lies inside the
// files folder. ErrFileNotAllowed otherwise, also for a path that does not
// exist or names a folder.
base::Result<std::string> allowedFile(const std::string& path, const std::string& resume, const std::string& letter,
                                      const filePlaces* places);

// How long a page may take to show an attached file (the default of the
// fillers' attach wait settings).
inline constexpr base::Duration kAttachWait = 5 * base::Second;

// Finds the input, points at it, hands it the file and waits (up to `wait`,
// or until the context ends) for the page to show the file as attached: the
// input reads a file, or the upload box around it shows the file's base
// name. Errors: the element errors, the browser's for setting the file,
// ErrFileNotAttached.
base::Status attachFile(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                        const controlRef& c, const std::string& path, base::Duration wait = kAttachWait);

}  // namespace kestrova::apply
