/*
 * Lets the user edit the names of the output segments, one line edit for each. The constructor
 * fills the fields from the project, and accept writes them all back, so index i stands for
 * segment i + 1 in both places. Leaving through QDialog's own reject, as Escape does, stores
 * nothing.
 */
#include "unit/bereichsdefinition_dlg.h"

#include "platform/codepage.h"
#include "project/project_record.h"
#include "widgets/control_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace project;

BereichsdefinitionDlg::BereichsdefinitionDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog261"));
    setWindowTitle(QStringLiteral("Input of the output segments"));
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Two columns of twelve, as on the form.
    for (int i = 0; i < kOutputSegmentCount; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("segmentName%1").arg(i + 1));
        edit->setMaxLength(kNameLength);
        edit->setMinimumWidth(220);
        edit->setText(platform::FieldText(g_project.segmentNames.names[i]));
        // Entries 0-11 use grid columns 0 and 1, entries 12-23 columns 2 and 3: i = 14 gives row
        // 2, label in column 2, edit in column 3.
        const int column = i < 12 ? 0 : 2;
        grid->addWidget(LabelFor(QStringLiteral("%1.").arg(i + 1), edit, this), i % 12, column);
        grid->addWidget(edit, i % 12, column + 1);
        edits_[size_t(i)] = edit;
    }
    top->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    buttons->addWidget(close);
    top->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &BereichsdefinitionDlg::accept);
}

void BereichsdefinitionDlg::accept() {
    // The cut to kNameLength comes after the conversion, so it applies to the code page form that
    // is stored.
    for (int i = 0; i < kOutputSegmentCount; ++i)
        platform::SetFieldText(g_project.segmentNames.names[i], sizeof g_project.segmentNames.names[i],
                               platform::ToCp1252(edits_[size_t(i)]->text()).left(kNameLength));
    QDialog::accept();
}
