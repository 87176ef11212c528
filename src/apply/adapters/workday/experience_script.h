#pragma once
// The page scripts of Workday's repeatable sections (each made with the
// engine's page preamble, values passed as arguments).
#include <string>

namespace kestrova::apply {

// () -> wdResume, or null without a résumé box.
const std::string& wdResumeBoxScript();
// () -> clicks the delete buttons of failed uploads in the résumé box.
const std::string& wdRemoveFailedScript();
// (itemPattern) -> how many elements belong to an item.
const std::string& wdItemCountScript();
// (heading, origin) -> wdSectionInfo, or null without a section.
const std::string& wdSectionInfoScript();
// (item, meta) -> wdItemField, or null when the field is not on the page.
const std::string& wdItemFieldScript();
// (item) -> the metas of the item's empty required fields, or null.
const std::string& wdItemEmptyScript();
// (item) -> the marker of the item's delete button, or "".
const std::string& wdDeleteButtonScript();
// (id) -> whether an element carries the marker.
const std::string& wdExistsScript();
// (items) -> one wdLangRow per item.
const std::string& wdLangRowsScript();

}  // namespace kestrova::apply
