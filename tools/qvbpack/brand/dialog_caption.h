// The caption of a dialog template (RT_DIALOG, the extended DIALOGEX form the launcher's
// progress box uses, or the classic form): the text that the box's title bar shows.
#pragma once

#include <string>

namespace qvbpack::brand {

// The template's caption. False when the template is malformed.
bool ReadDialogCaption(const std::string& dialog, std::u16string& caption);

// The template with caption in place of its own: the header up to the caption, the new
// caption, the font and the controls as they were, the controls again on a 4-byte boundary.
// False, with the reason in error, when the template is malformed.
bool SetDialogCaption(const std::string& dialog, const std::u16string& caption, std::string& out, std::string& error);

}  // namespace qvbpack::brand
