/*
 * Restricts a line edit to text a Windows-1252 record field can store, by a validator and a length
 * cap.
 */
#include "widgets/record_text_edit.h"

#include "platform/codepage.h"

#include <QLineEdit>

QValidator::State Cp1252Validator::validate(QString& input, int& /*pos*/) const {
    // Invalid, unlike Intermediate, makes the line edit refuse the change at once.
    for (QChar c : input)
        if (platform::UnicodeToCodePage(platform::CodePage::Cp1252, c.unicode()) == 0) return Invalid;
    return Acceptable;
}

void LimitToRecordField(QLineEdit* edit, std::size_t fieldSize) {
    // A field of 21 bytes allows 20 characters; sizes 0 and 1 allow none.
    edit->setMaxLength(fieldSize > 1 ? int(fieldSize - 1) : 0);
    edit->setValidator(new Cp1252Validator(edit));
}
