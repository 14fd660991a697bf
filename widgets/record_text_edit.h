#pragma once
// Line edits whose text goes into a Windows-1252 text field of a record take
// only what the field can store: characters the code page holds, and no more
// of them than the field has bytes before its terminator.
#include <QValidator>
#include <cstddef>

class QLineEdit;

// Refuses, as it is typed or pasted, any character Windows-1252 cannot hold.
class Cp1252Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Limits `edit` to a record text field of `fieldSize` bytes, terminator included.
void LimitToRecordField(QLineEdit* edit, std::size_t fieldSize);
