#include "core/open_failure.h"

#include "core/outcome_text.h"

Open_Failure_Texts Open_Failure_Text(const std::string &status, const Port_Error &error)
{
    // The status line gets the kind (and a busy port's holder); the system's
    // words for the error go to the tooltip.
    Open_Failure_Texts texts;
    const std::string head = status + ": ";
    texts.line = head + error.text;
    texts.shown = error.kind == Port_Error_Kind::BUSY ? texts.line : head + Port_Error_Kind_Text(error.kind);
    texts.alone = error.text;
    if (!texts.alone.empty() && texts.alone[0] >= 'a' && texts.alone[0] <= 'z')
        texts.alone[0] = static_cast<char>(texts.alone[0] - 'a' + 'A');
    texts.tooltip = texts.line + "\n" + Remedy(error);
    return texts;
}
