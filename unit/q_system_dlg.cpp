/*
 * Shows one base unit at a time as a table of up to eight plug-in card rows, with combos, status
 * lights and buttons to read, program and configure it. The constructor builds all rows once;
 * after that the unit type decides how many are visible. ShowUnit is the central refill: it takes
 * the records of currentUnit, sets the layout for the type, fills the combos and then applies the
 * controller's replacements. identifiedSlotCount, set by the layout step, bounds the later loops
 * over rows, so the layout must come first. A one-second timer runs while the window is open,
 * saves its position and rechecks replacements. Closing only hides the window, so it can be opened
 * again.
 */
#include "unit/q_system_dlg.h"
#include "unit/base_unit_configuration.h"
#include "unit/diseqc_dlg.h"

#include "databases/sat_eingang_dlg.h"
#include "databases/sat_eingang_w16_dlg.h"
#include "link/transport.h"
#include "link/unit_ident.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/card_families.h"
#include "project/card_record_fields.h"
#include "project/card_settings.h"
#include "project/card_texts.h"
#include "project/output_segments.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "project/unit_type.h"
#include "unit/bereichszuordnung_dlg.h"
#include "unit/card_type_combo.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

using namespace project;
namespace field = project::card_field;
using namespace project::unit_status;

// Number of rows in use for the shown unit, from 1 to 8. setLayoutForType sets it, and the loops
// that fill or select row combos stop there, so it must be current before they run.
int identifiedSlotCount = 0;
// Weight of one slot in the progress bar, set together with identifiedSlotCount and used by
// stepSlotProgress.
int progressFactor = 1;

namespace {

// Control ids of the rows (from the window's template).
constexpr int kCardTypeIds[8] = {1053, 1054, 1055, 1056, 1057, 1058, 1059, 1060};
constexpr int kProgramAIds[8] = {1064, 1065, 1066, 1067, 1068, 1069, 1070, 1071};
constexpr int kRfAIds[8] = {1075, 1076, 1077, 1078, 1079, 1080, 1081, 1082};
constexpr int kProgramBIds[8] = {1074, 1085, 1096, 1101, 1102, 1105, 1106, 1107};
constexpr int kRfBIds[8] = {1083, 1084, 1094, 1095, 1100, 1108, 1109, 1110};
constexpr int kDetailsIds[8] = {1086, 1087, 1088, 1089, 1090, 1091, 1092, 1093};
constexpr int kSpareIds[8] = {1206, 1207, 1208, 1209, 1210, 1211, 1212, 1213};
// A zero means that the label gets no object name, which is the case for the first row.
constexpr int kLabelIds[8] = {0, 2235, 2234, 2233, 2232, 1323, 1324, 1325};
constexpr int kLightIds[8][4] = {{2376, 2377, 2378, 2380}, {2379, 2387, 2394, 2402}, {2381, 2388, 2395, 2403},
                                 {2382, 2389, 2396, 2404}, {2383, 2390, 2398, 2405}, {2384, 2391, 2397, 2406},
                                 {2385, 2392, 2399, 2407}, {2386, 2393, 2400, 2408}};

// Colour codes for the lights. SetLight also stores the code in the label's "bitmap" property, so
// the state can be read back without looking at pixels.
constexpr int kGreen = 270;
constexpr int kLightGrey = 271;
constexpr int kDarkGrey = 272;
constexpr int kRed = 273;

// Draws the light as a circle inside a transparent 17 by 17 square, which matches the fixed size
// of the labels. A code other than green, red or dark grey comes out light grey.
QPixmap LightPixmap(int bitmap) {
    QPixmap pixmap(17, 17);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = bitmap == kGreen      ? QColor(0x20, 0xB0, 0x30)
                          : bitmap == kRed      ? QColor(0xD0, 0x20, 0x20)
                          : bitmap == kDarkGrey ? QColor(0x60, 0x60, 0x60)
                                                : QColor(0xD0, 0xD0, 0xD0);
    p.setBrush(colour);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawEllipse(1, 1, 15, 15);
    return pixmap;
}

// Setting a colour also makes the light visible. A caller that wants a neutral but hidden light
// has to call hide() afterwards, as buildControls and ShowRowStatus do.
void SetLight(QLabel* light, int bitmap) {
    light->setProperty("bitmap", bitmap);
    light->setPixmap(LightPixmap(bitmap));
    light->setVisible(true);
}

QComboBox* MakeCombo(QWidget* parent, int id, const QString& name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::number(id));
    combo->setAccessibleName(name);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12); // five columns within a 1024 pixel screen
    return combo;
}

QPushButton* MakeButton(QWidget* parent, int id, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    // The ampersand only marks the keyboard shortcut, so it is removed from the name given to
    // screen readers.
    button->setAccessibleName(QString(text).remove(u'&'));
    return button;
}

// Rows shown per unit type, and the device-type combo order.
struct UnitLayout {
    uint8_t unitType;
    // Position of the type in kDeviceTypeTexts. The two lists must stay in step, or the combo
    // shows the wrong device.
    int comboIndex;
    int rows;
    // Whether the hardware configuration button is enabled for this type.
    bool hardware;
};
constexpr UnitLayout kLayouts[] = {
    {kUnitTypeQ5, 0, 5, false}, {kUnitTypeQ8, 1, 8, true},      {kUnitTypeW16, 2, 8, true},
    {kUnitTypeP1, 3, 1, true},  {kUnitTypeQ2Twin, 4, 2, false}, {kUnitTypeExternal, 5, 8, true},
};
// The result refers to the constant table, so callers may keep the reference. The first entry
// doubles as the fallback and must therefore stay the five-slot unit.
const UnitLayout& LayoutOf(uint8_t unitType) {
    for (const UnitLayout& l : kLayouts)
        if (l.unitType == unitType) return l;
    return kLayouts[0]; // any other type shows as the five-slot unit
}

// In the order of the layouts' combo indexes.
const QStringList kDeviceTypeTexts{QStringLiteral("Q-5 Serie"), QStringLiteral("Q-8"),
                                   QStringLiteral("W 16"),      QStringLiteral("P1"),
                                   QStringLiteral("Q-2 twin"),  QStringLiteral("External")};

// The window that the identification tells of a changed unit type.
Q_SystemDlg* typeNoticeOwner = nullptr;

} // namespace

Q_SystemDlg::Q_SystemDlg(QWidget* frame) : QDialog(frame), frame_(frame) {
    setObjectName(QStringLiteral("dialog281"));
    setWindowTitle(QStringLiteral("Overview of the x. unit"));
    buildControls();
    // The full height holds the eight rows, and 5/6 of it the five rows of
    // the five-slot layout.
    adjustSize();
    // The window is first measured with five rows, because that is the height the compact layout
    // has to reach.
    showRows(5, false);
    // The division rounds up, so that 5/6 of the result is not below the five-row minimum. With a
    // minimum of 501 this gives (3006 + 4) / 5 = 602, and 602 * 5 / 6 is 501 again.
    fullSize_ = QSize(width(), std::max(height(), (layoutMinimumHeight() * 6 + 4) / 5));
    showRows(8, false);
    // Called for its side effect: it makes the layouts take in the eight rows that have just been
    // shown again.
    layoutMinimumHeight();
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &Q_SystemDlg::OnTimer);
    bus::SetFirmwareAdvice(&AdviseFirmwareUpdate);
    // A card dialog or a tool identified the shown unit as another type:
    // the rows follow at once, not at the next redisplay.
    typeNoticeOwner = this;
    // The callback holds a pointer to this window, so the destructor has to withdraw it. A hidden
    // window ignores the notice, because CreateModeless calls ShowUnit when it opens the window.
    bus::SetUnitTypeNotice([this](int unit) {
        if (isVisible() && unit == currentUnit) ShowUnit();
    });
}

Q_SystemDlg::~Q_SystemDlg() {
    // If another window has registered itself since, the notice belongs to that one and must be
    // left in place.
    if (typeNoticeOwner != this) return;
    typeNoticeOwner = nullptr;
    bus::SetUnitTypeNotice(nullptr);
}

// Creates all controls and connections once. All eight rows exist from here on, and showRows only
// hides or shows them, so code may touch any of the eight rows at any time.
void Q_SystemDlg::buildControls() {
    auto* top = new QVBoxLayout(this);

    auto* cards = cardsGroup_ = new QGroupBox(QStringLiteral("Plug-in cards"), this);
    cards->setObjectName(QStringLiteral("1328"));
    auto* grid = new QGridLayout(cards);
    const char* headings[] = {
        "", "Card type", "Channel A", "RF-Parameters A", "Channel B (TWIN)", "RF-Parameters B", "Status", ""};
    for (int c = 0; c < 8; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(headings[c]), cards), 0, c);
    for (int r = 0; r < 8; ++r) {
        Row& row = rows_[size_t(r)];
        // Rows count from 0 in code and from 1 on screen. The number is also added to the
        // accessible names, which would otherwise be the same in every row.
        const QString n = QString::number(r + 1);
        row.label = new QLabel(n + QLatin1Char('.'), cards);
        if (kLabelIds[r]) row.label->setObjectName(QString::number(kLabelIds[r]));
        row.cardType = MakeCombo(cards, kCardTypeIds[r], QStringLiteral("Card type ") + n);
        row.programA = MakeCombo(cards, kProgramAIds[r], QStringLiteral("Channel A ") + n);
        row.rfA = MakeCombo(cards, kRfAIds[r], QStringLiteral("RF-Parameters A ") + n);
        row.programB = MakeCombo(cards, kProgramBIds[r], QStringLiteral("Channel B (TWIN) ") + n);
        row.rfB = MakeCombo(cards, kRfBIds[r], QStringLiteral("RF-Parameters B ") + n);
        row.details = MakeButton(cards, kDetailsIds[r], QStringLiteral("Details"));
        row.details->setAccessibleName(QStringLiteral("Details ") + n);
        row.spare = new QLineEdit(cards);
        row.spare->setObjectName(QString::number(kSpareIds[r]));
        row.spare->setAccessibleName(QStringLiteral("Spare card ") + n);
        row.spare->setReadOnly(true);
        row.spare->hide();
        // The four lights share one container, so they take a single grid cell and showRows can
        // remove the whole strip through their parent widget.
        auto* lights = new QWidget(cards);
        auto* lightLayout = new QHBoxLayout(lights);
        lightLayout->setContentsMargins(0, 0, 0, 0);
        lightLayout->setSpacing(2);
        for (int k = 0; k < 4; ++k) {
            auto* light = new QLabel(lights);
            light->setObjectName(QString::number(kLightIds[r][k]));
            light->setAccessibleName(QStringLiteral("Status %1 of card %2").arg(k + 1).arg(r + 1));
            light->setFixedSize(17, 17);
            SetLight(light, kLightGrey);
            light->hide();
            lightLayout->addWidget(light);
            row.lights[size_t(k)] = light;
        }
        lightLayout->addStretch();
        grid->addWidget(row.label, r + 1, 0);
        grid->addWidget(row.cardType, r + 1, 1);
        grid->addWidget(row.programA, r + 1, 2);
        grid->addWidget(row.rfA, r + 1, 3);
        grid->addWidget(row.programB, r + 1, 4);
        grid->addWidget(row.rfB, r + 1, 5);
        grid->addWidget(lights, r + 1, 6);
        grid->addWidget(row.details, r + 1, 7);
        grid->addWidget(row.spare, r + 1, 8);

        // The activated signal comes only from a choice by the user, not from setCurrentIndex or
        // clear. Filling the combos in code therefore does not run these handlers.
        connect(row.cardType, &QComboBox::activated, this, [this, r] {
            const Busy busy(*this);
            onCardTypeChanged(r);
        });
        connect(row.programA, &QComboBox::activated, this, [this, r] {
            const Busy busy(*this);
            SelectProgram(r, 0);
        });
        connect(row.programB, &QComboBox::activated, this, [this, r] {
            const Busy busy(*this);
            SelectProgram(r, 1);
        });
        connect(row.rfA, &QComboBox::activated, this, [this, r] {
            const Busy busy(*this);
            onOutputChannelAChanged(r);
        });
        // Channel A needs more than the activated signal: eventFilter sees the focus leave the
        // combo even when the user picked nothing.
        row.rfA->installEventFilter(this); // leaving it takes a proposed channel
        connect(row.rfB, &QComboBox::activated, this, [this, r] {
            const Busy busy(*this);
            onOutputChannelBChanged(r);
        });
        connect(row.details, &QPushButton::clicked, this, [this, r] { OnDetails(r); });
    }
    // Fewer rows leave the room below them empty.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 9, 0);
    top->addWidget(cards);

    legend_ = new QLabel(
        QStringLiteral("?Program name? ==> The program name is not contained in the satellite database!"),
        this);
    legend_->setObjectName(QStringLiteral("1856"));
    legend_->hide();
    top->addWidget(legend_);

    auto* bottom = new QHBoxLayout;
    auto* deviceGroup = new QGroupBox(QStringLiteral("Device Type"), this);
    auto* deviceLayout = new QVBoxLayout(deviceGroup);
    deviceType_ = MakeCombo(deviceGroup, 1061, QStringLiteral("Device Type"));
    deviceLayout->addWidget(deviceType_);
    bottom->addWidget(deviceGroup);

    unitGroup_ = new QGroupBox(QStringLiteral("Base-unit"), this);
    unitGroup_->setObjectName(QStringLiteral("1402"));
    // Two rows of buttons, so that the window fits a 1024 pixel screen.
    auto* unitLayout = new QGridLayout(unitGroup_);
    inputSettings_ = MakeButton(unitGroup_, 1097, QStringLiteral("&Input settings"));
    read_ = MakeButton(unitGroup_, 1099, QStringLiteral("&Read"));
    program_ = MakeButton(unitGroup_, 1098, QStringLiteral("&Program"));
    hardware_ = MakeButton(unitGroup_, 1113, QStringLiteral("&Hardware configuration"));
    segments_ = MakeButton(unitGroup_, 1111, QStringLiteral("&Output segments"));
    readTypes_ = MakeButton(unitGroup_, 1398, QStringLiteral("Read card &types"));
    int at = 0;
    // Three buttons per row in the order of this list: index 2 goes to row 0, column 2, and index
    // 3 starts row 1.
    for (QPushButton* b : {inputSettings_, read_, program_, readTypes_, hardware_, segments_}) {
        unitLayout->addWidget(b, at / 3, at % 3);
        ++at;
    }
    bottom->addWidget(unitGroup_);

    auto* system = new QGroupBox(QStringLiteral("Complete Head-End"), this);
    system->setObjectName(QStringLiteral("1399"));
    auto* systemLayout = new QVBoxLayout(system);
    programSystem_ = MakeButton(system, 1175, QStringLiteral("Program &System"));
    readSystem_ = MakeButton(system, 1176, QStringLiteral("Read Sys&tem"));
    systemLayout->addWidget(programSystem_);
    systemLayout->addWidget(readSystem_);
    bottom->addWidget(system);
    close_ = MakeButton(this, 1330, QStringLiteral("&Close"));
    bottom->addWidget(close_, 0, Qt::AlignBottom);
    top->addLayout(bottom);

    auto* progressLine = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("1103"));
    status_->setMinimumWidth(320);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("1104"));
    progress_->setAccessibleName(QStringLiteral("Progress"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progressLine->addWidget(status_);
    progressLine->addWidget(progress_, 1);
    top->addLayout(progressLine);

    deviceType_->addItems(kDeviceTypeTexts);
    connect(deviceType_, &QComboBox::activated, this, [this](int index) {
        const Busy busy(*this);
        ChangeDeviceType(index);
    });
    connect(read_, &QPushButton::clicked, this, &Q_SystemDlg::ReadUnit);
    connect(program_, &QPushButton::clicked, this, &Q_SystemDlg::ProgramUnit);
    connect(readTypes_, &QPushButton::clicked, this, &Q_SystemDlg::OnReadCardTypes);
    connect(programSystem_, &QPushButton::clicked, this, &Q_SystemDlg::OnProgramSystem);
    connect(readSystem_, &QPushButton::clicked, this, &Q_SystemDlg::OnReadSystem);
    connect(close_, &QPushButton::clicked, this, &Q_SystemDlg::accept);
    connect(inputSettings_, &QPushButton::clicked, this, &Q_SystemDlg::OnInputSettings);
    connect(segments_, &QPushButton::clicked, this, &Q_SystemDlg::OnOutputSegments);
    connect(hardware_, &QPushButton::clicked, this, &Q_SystemDlg::OnHardwareConfiguration);
    // Hands the input settings dialog a way to open the DiSEqC dialog. The lambda captures
    // nothing, so it does not depend on this window staying alive.
    SAT_EingangDlg::multiswitchOpener = [](QWidget* parent, int box) {
        DiseqcDlg dialog(parent);
        dialog.SetBox(box);
        dialog.exec();
    };
}

void Q_SystemDlg::OnHardwareConfiguration() {
    const Busy busy(*this);
    BaseUnitConfiguration dialog(this);
    dialog.exec();
    // The caption contains the bus address, so it is built again in case the dialog changed it.
    UpdateCaption();
}

// Opens the window, or brings it to the front if it is already visible. In the second case the
// rows are not refilled here; that takes a call to ShowUnit.
void Q_SystemDlg::CreateModeless() {
    const bool first = !isVisible();
    if (first) {
        // The size state is reset before ShowUnit, and the window starts at full size. A five-slot
        // unit then shrinks once from the full height; with m_compact still set, setCompactHeight
        // would return early and leave the window too tall.
        sheetRebuildPending = 0;
        m_compact = 0;
        resize(fullSize_);
        ShowUnit();
        for (int r = 0; r < 8; ++r)
            UpdateDetailsButton(r);
        // Placement: where it was when the project was saved, else centred.
        const ProjectHeader& h = Header();
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int screens = int(QGuiApplication::screens().size());
        const int width = screen ? screen->geometry().width() : 1920;
        // Bit 0x80 says that OnTimer has stored a position. The left edge is accepted up to the
        // number of screens times the primary width, for example 2 * 1920 = 3840, so a window
        // saved on a monitor that is now gone does not open out of sight to the right. Only the
        // position is taken over, not the saved size.
        if ((h.unitWindowPlacement & 0x80) && h.unitWindowRect[0] <= screens * width)
            move(h.unitWindowRect[0], h.unitWindowRect[1]);
        show();
        timer_->start();
    }
    raise();
    activateWindow();
}

// Only changes the selection: an index out of range is clamped to the first or last unit, and a
// pending suggestion is dropped. The rows keep their old content until ShowUnit runs.
void Q_SystemDlg::SelectUnit(int unit) {
    currentUnit = std::clamp(unit, 0, kMaxUnits - 1);
    m_busy = 0;
    suggestionPending = 0;
}

void Q_SystemDlg::ClearRows() {
    // While updating_ is set, eventFilter does not assign an output channel, so focus changes
    // caused by the clearing have no effect on the project.
    updating_ = true;
    for (Row& row : rows_)
        for (QComboBox* c : {row.cardType, row.programA, row.programB, row.rfA, row.rfB})
            c->clear();
    // The empty device type combo is also the sign by which ShowUnit knows that it has to add the
    // type texts again.
    deviceType_->clear();
    for (QWidget* w : unitControls())
        w->setEnabled(false);
    updating_ = false;
}

// The device type and the buttons that act on the shown unit.
std::array<QWidget*, 7> Q_SystemDlg::unitControls() const {
    return {deviceType_, inputSettings_, read_, program_, readTypes_, hardware_, segments_};
}

// Refills the whole window from the project records of currentUnit. The steps build on each other:
// the layout sets the row count, the combos are filled for those rows, and the replacements come
// last because they disable controls that earlier steps enable.
void Q_SystemDlg::ShowUnit() {
    // Filling the window can touch project data, so the modified state from before is kept and
    // passed on with projectUnchanged at the end.
    const int modifiedBefore = projectModified;
    updating_ = true;
    const bool segments = OutputSegmentsEnabled();
    segments_->setVisible(segments);
    if (segments) {
        // Segments need at least one name to choose from. If all names are empty, the first
        // becomes "Default" and the first two bytes of every card position's entry are set to 1. A
        // single existing name leaves names and assignment as they are.
        bool allEmpty = true;
        for (const auto& name : g_project.segmentNames.names)
            allEmpty = allEmpty && name[0] == 0;
        if (allEmpty) {
            std::strcpy(g_project.segmentNames.names[0], "Default");
            for (int card = 0; card < kCardPositions; ++card) {
                uint8_t* entry = g_project.segmentAssignment.bytes + kSegmentEntrySize * card;
                entry[0] = 1;
                entry[1] = 1;
            }
        }
    }
    MarkProjectCardTypes();
    UpdateCaption();
    progress_->setRange(0, 100);
    ShowUnitVersion(currentUnit);
    // The rows and unit controls may have been cleared, or disabled for
    // another unit's replaced cards.
    if (deviceType_->count() == 0) deviceType_->addItems(kDeviceTypeTexts);
    // Only the controls that do not depend on the unit type are enabled here. The other buttons
    // are left to setLayoutForType, and showReplacements may close the device type again
    // afterwards.
    for (QWidget* w : {static_cast<QWidget*>(deviceType_), static_cast<QWidget*>(inputSettings_),
                       static_cast<QWidget*>(segments_)})
        w->setEnabled(true);
    setLayoutForType(Unit(currentUnit).unitType, false);
    FillAllProgramCombos();
    for (int r = 0; r < identifiedSlotCount; ++r)
        FillRowChannelCombo(r);
    RefreshRows();
    showReplacements();
    updating_ = false;
    Q_EMIT projectUnchanged(modifiedBefore);
}

// Adapts the window to a unit type: buttons, row count, window height, card type combos and status
// lights. It also writes to the project, since the type is stored in the current unit.
void Q_SystemDlg::setLayoutForType(uint8_t unitType, bool fromCombo) {
    const UnitLayout& layout = LayoutOf(unitType);
    hardware_->setEnabled(layout.hardware);
    // The type of the layout found is stored, not the argument. A type without a layout of its own
    // thus becomes the five-slot type in the unit record.
    SetUnitType(Unit(currentUnit), layout.unitType);
    selectDeviceType();
    identifiedSlotCount = layout.rows;
    // Chosen so that rows * factor * 10 fits the bar's range of 100: eight rows give 80, five and
    // two rows give 100, and one row gives 30.
    progressFactor = layout.rows == 8 ? 1 : layout.rows == 5 ? 2 : layout.rows == 2 ? 5 : 3;
    // Showing rows may grow the window to its new minimum at once.
    const int height = this->height();
    showRows(layout.rows, fromCombo);
    setCompactHeight(layout.rows == 5, height);
    const bool external = unitType == kUnitTypeExternal;
    // External units can be neither read nor programmed from here, so these buttons are closed for
    // them. For the other types this also enables the buttons again after ClearRows or a
    // replacement had disabled them.
    for (QPushButton* b : {readTypes_, programSystem_, program_, read_})
        b->setEnabled(!external);
    for (int r = 0; r < 8; ++r)
        rows_[size_t(r)].cardType->setEnabled(!RowReplaced(r));
    // The combos must be filled before the selection, because filling sets the index to 0 and
    // SelectCardTypes then moves it to the stored card.
    fillCardTypeCombos();
    SelectCardTypes();
    RefreshAllRowStatus();
}

void Q_SystemDlg::showRows(int count, bool fromCombo) {
    for (int r = 0; r < 8; ++r) {
        Row& row = rows_[size_t(r)];
        const bool shown = r < count;
        for (QWidget* w : {static_cast<QWidget*>(row.cardType), static_cast<QWidget*>(row.programA),
                           static_cast<QWidget*>(row.programB), static_cast<QWidget*>(row.rfA),
                           static_cast<QWidget*>(row.rfB), static_cast<QWidget*>(row.details),
                           static_cast<QWidget*>(row.label)})
            w->setVisible(shown);
        // The lights' strip too: the status refresh shows the lights of
        // every slot, and a hidden row must keep taking no room.
        row.lights[0]->parentWidget()->setVisible(shown);
        if (!shown)
            for (QLabel* light : row.lights)
                light->hide();
        // Rows six to eight do not exist in the five-slot layout. When fromCombo is set and eight
        // rows appear, their channel B starts disabled.
        if (r >= 5 && fromCombo && count == 8) row.programB->setEnabled(false);
    }
}

// The five-slot layout takes the window down to 5/6 of its height; any other
// layout gives the height back (6/5), whatever the user resized it to.
void Q_SystemDlg::setCompactHeight(bool compact, int before) {
    // Brings the minimum height up to date first; otherwise the old minimum for more rows could
    // stop the window from shrinking.
    layoutMinimumHeight();
    // The height changes only when the compact state changes. Without this check every refill of a
    // five-slot unit would shrink the window by another sixth.
    if (compact == (m_compact != 0)) return;
    m_compact = compact ? 1 : 0;
    // The base is the height from before the rows changed, since showing rows may already have
    // grown the window. A height of 600 becomes 500 in compact form, and 500 becomes 600 on the
    // way back.
    resize(width(), compact ? before * 5 / 6 : before * 6 / 5);
}

// The minimum of the layout for the rows shown now: Qt would only take it
// over once the rows' hiding or showing is processed, too late for a resize.
int Q_SystemDlg::layoutMinimumHeight() {
    // The inner grid comes first, because the window's layout takes the group's size from it.
    for (QLayout* l : {cardsGroup_->layout(), layout()}) {
        l->invalidate();
        l->activate();
    }
    return layout()->totalMinimumSize().height();
}

void Q_SystemDlg::selectDeviceType() {
    const QSignalBlocker block(deviceType_);
    // Goes through LayoutOf, so a type without an entry selects the first text instead of an
    // invalid index.
    deviceType_->setCurrentIndex(LayoutOf(Unit(currentUnit).unitType).comboIndex);
}

void Q_SystemDlg::fillCardTypeCombos() {
    for (int r = 0; r < identifiedSlotCount; ++r) {
        FillCardTypeCombo(currentUnit, rows_[size_t(r)].cardType);
        rows_[size_t(r)].cardType->setCurrentIndex(0);
    }
}

void Q_SystemDlg::SelectCardTypes() {
    for (int r = 0; r < identifiedSlotCount; ++r) {
        const CardRecord& card = Card(currentUnit, r);
        SelectCardTypeInCombo(rows_[size_t(r)].cardType, card.cardType, card.cardSubtype);
    }
}

// The unit number is shown from 1, so currentUnit 0 reads as "1. Base-unit". The part about the
// satellite database appears only for an imported project.
void Q_SystemDlg::UpdateCaption() {
    QString caption = QStringLiteral("Overview of the %1. Base-unit - [ Bus address: %2")
                          .arg(currentUnit + 1)
                          .arg(Header().busAddress[currentUnit]);
    if (importedProject)
        caption += importedSatDatabaseActive ? QStringLiteral(" - Imported satellite database active!")
                                             : QStringLiteral(" - Local satellite database active!");
    caption += QStringLiteral(" ]");
    setWindowTitle(caption);
}

void Q_SystemDlg::ShowUnitVersion(int unit) {
    const uint8_t* v = g_project.unitIdent[unit].firmwareVersion;
    // Two zero bytes are treated as no known version. Otherwise both bytes are shown as two
    // hexadecimal digits: 0x02 and 0x1A give "02.1A".
    if (v[0] == 0 && v[1] == 0)
        unitGroup_->setTitle(QStringLiteral("Base-unit"));
    else
        unitGroup_->setTitle(QString::asprintf("Base-unit: Version %.2X.%.2X", v[0], v[1]));
}

// Covers all eight rows, not just those in use, so that lights left over from a larger unit are
// hidden.
void Q_SystemDlg::RefreshAllRowStatus() {
    for (int r = 0; r < 8; ++r)
        ShowRowStatus(r);
}

// Sets the lights of one row from the card's type, its off flags and the status bytes last read.
// All four lights are reset and hidden first, and each type group then shows only the ones it has.
// The groups are tested in order, and the general case at the end serves the remaining types.
void Q_SystemDlg::ShowRowStatus(int r) {
    Row& row = rows_[size_t(r)];
    UpdateDetailsButton(r);
    for (QLabel* light : row.lights) {
        SetLight(light, kLightGrey);
        light->hide();
    }
    if (r >= identifiedSlotCount) return;
    CardRecord& card = Card(currentUnit, r);
    uint8_t* b = card.bytes();
    uint8_t* ext = Extended(currentUnit, r).bytes();
    const uint8_t t = card.cardType;
    const uint8_t* status = &unit_status::StatusByte(currentUnit, r, 0);
    // A status byte counts as read when the last status read marked it valid,
    // or after the card was read as a whole.
    uint8_t read[4];
    for (int k = 0; k < 4; ++k)
        read[k] = unit_status::ValidMark(currentUnit, r, k) || unit_status::ReadState(currentUnit, r);
    constexpr TypeSet kNoLights{{0x00, 0x4B}, 0x4E, 0x4F, 0x59,         0x5A,         {0x5D, 0x5F},
                                {0x63, 0x65}, 0x67, 0x77, {0x7D, 0x7F}, {0x85, 0x8F}, {0x9D, 0x9F},
                                {0xA3, 0xBF}, 0xC5, 0xCF, {0xE8, 0xF1}, 0xF3,         {0xFD, 0xFF}};
    // These card types have no lights; the reset above has already hidden them.
    if (kNoLights.Has(t)) return;
    // The order of the tests sets the priority: switched off wins over not read, and not read wins
    // over a fault. An old fault value therefore does not show red for an output that is off or
    // whose status was not read.
    auto show = [&](int k, bool off, bool wasRead, bool bad) {
        SetLight(row.lights[size_t(k)], off ? kDarkGrey : !wasRead ? kLightGrey : bad ? kRed : kGreen);
    };
    // This type packs four outputs into two status bytes, the low half first. If status[0] is
    // 0x30, light 1 gets 0 and turns green, while light 2 gets 3 and turns red. Lights 1 and 2
    // share read[0], lights 3 and 4 share read[1].
    if (t == 0x58) {
        const int flags[4] = {29, 30, 835, 836};
        for (int k = 0; k < 4; ++k) {
            const uint8_t byte = status[k / 2];
            const int nibble = (k % 2) ? byte >> 4 : byte & 15;
            show(k, b[flags[k]] & 0x10, read[k / 2], nibble != 0);
        }
        return;
    }
    constexpr TypeSet kTwoOutputs{0xC1, 0xC2, {0xCA, 0xCD}, {0xF8, 0xFC}};
    if (kAvQamTypes.Has(t) || kTwoOutputs.Has(t) || kFourOutputTypes.Has(t)) {
        // Carries the off flags of the two channels over into the extended record, with the
        // meaning reversed: flag 0x10 set clears bit 0 of byte 200 or 208. So this display code
        // also writes project data. Outputs three and four use bytes 216 and 224 as they are
        // stored.
        for (int k = 0; k < 2; ++k) {
            uint8_t& enable = ext[200 + 8 * k];
            if (b[k == 0 ? 29 : 835] & 0x10)
                enable &= uint8_t(~1);
            else
                enable |= 1;
        }
        const int outputs = kAvQamTypes.Has(t) ? 1 : kTwoOutputs.Has(t) ? 2 : 4;
        for (int k = 0; k < outputs; ++k) {
            const bool enabled = ext[200 + 8 * k] & 1;
            // Only the lowest three bits count as a fault here; higher bits leave the light green.
            show(k, !enabled, read[k], status[k] & 0x07);
        }
        return;
    }
    // These types have an off flag per output in every fourth byte from 286, so 286, 290, 294 and
    // 298 for four outputs. One valid first status byte is enough for all their lights.
    if (t == 0x82 || t == 0x83 || t == 0xA2 || t == 0xDC) {
        const int outputs = (t == 0x82 || t == 0xDC) ? 2 : 4;
        for (int k = 0; k < outputs; ++k)
            show(k, b[286 + 4 * k] & 0x80, read[0], status[k] != 0);
        return;
    }
    show(0, card.byte(field::kChannelFlags) & 0x10, read[0], status[0] > 15 || (status[0] & 15));
    // Types from 0x50 up have a second light, except 0x58 to 0x5A and 0x5D to 0x6F. So 0x57 and
    // 0x70 show channel B, while 0x60 shows only channel A.
    const bool channelB = t >= 0x50 && !(t >= 0x58 && t <= 0x5A) && !(t >= 0x5D && t <= 0x6F);
    if (channelB) {
        // For the types in kTwin4SheetTypes the flag of channel B does not turn the light dark
        // grey.
        const bool off = (card.byte(field::kChannelFlags, Channel::B) & 0x10) && !kTwin4SheetTypes.Has(t);
        show(1, off, read[1], status[1] > 15 || (status[1] & 15));
    }
    // These types have eight off flags, at bytes 286 to 314 in steps of four. Only if all eight
    // are set are the two lights replaced by a single dark grey one; one active output keeps the
    // normal display.
    if (t == 0x80 || t == 0x84 || t == 0xDD) {
        bool allOff = true;
        for (int k = 0; k < 8; ++k)
            allOff = allOff && (b[286 + 4 * k] & 0x80);
        if (allOff) {
            row.lights[1]->hide();
            SetLight(row.lights[0], kDarkGrey);
        }
    }
}

// Runs once a second while the window is open. Because the position is stored on every tick,
// saving the project needs no extra call to this window.
void Q_SystemDlg::OnTimer() {
    ProjectHeader& h = Header();
    // The shown unit shares the byte with the mark 0x80, which tells CreateModeless that a
    // position exists. Unit index 2 is stored as 0x82.
    h.unitWindowPlacement = uint8_t((currentUnit & 0xFF) | 0x80);
    // The fields are unsigned 16-bit values. A window moved past the left edge to -5 would
    // otherwise be stored as 65531, so negative positions become 0.
    h.unitWindowRect[0] = uint16_t(std::max(0, x()));
    h.unitWindowRect[1] = uint16_t(std::max(0, y()));
    h.unitWindowRect[2] = uint16_t(width());
    h.unitWindowRect[3] = uint16_t(height());

    bus::SerialIdleTick();
    // Replacements can change while the window is open, so the rows are checked again on every
    // tick.
    showReplacements();

    if (m_missingNames > 0 && projectIsNew == 0) {
        // Set before the message opens, so that a tick arriving while it is still on screen does
        // not open a second one. It also keeps the message from returning on later ticks until the
        // flag is cleared.
        projectIsNew = 1;
        const Busy busy(*this);
        platform::MessageBox(
            QStringLiteral("Some program names are missing in the satellite database!\n\nPlease "
                           "select the concerned program names (?Program name?)\nnewly or update "
                           "the satellite database!"),
            QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONINFORMATION);
    }
}

bool Q_SystemDlg::RowReplaced(int row) const {
    return webReplacementsActive && Replacement(currentUnit, row).replacedByPartner;
}

// While the controller's replacements are active, the unit is not programmed
// from here and its type is not changed; a replaced card's row is closed and
// names the card that stands in for it. Every other row stays usable, the
// stand-in's Details included: its dialog keeps the replaced card in step.
void Q_SystemDlg::showReplacements() {
    // This function closes controls but does not open them again; ShowUnit and setLayoutForType do
    // that during a refill.
    if (webReplacementsActive) {
        program_->setEnabled(false);
        deviceType_->setEnabled(false);
        programSystem_->setEnabled(false);
    }
    for (int s = 0; s < kSlotsPerUnit; ++s) {
        Row& row = rows_[size_t(s)];
        if (!RowReplaced(s)) {
            row.spare->hide();
            continue;
        }
        for (QWidget* w : {static_cast<QWidget*>(row.cardType), static_cast<QWidget*>(row.programA),
                           static_cast<QWidget*>(row.programB), static_cast<QWidget*>(row.rfA),
                           static_cast<QWidget*>(row.rfB), static_cast<QWidget*>(row.details)})
            w->setEnabled(false);
        const SlotReplacement& rep = Replacement(currentUnit, s);
        // The partner number comes from stored data and is limited here, because it is used as an
        // index into the bus addresses.
        const int partnerUnit = std::min<int>(rep.partnerUnit, kMaxUnits - 1);
        // The slot is shown from 1: partnerSlot 2 in a unit with bus address 5 reads "->#3 in
        // Adr.5".
        row.spare->setText(
            QString::asprintf("->#%d in Adr.%d", rep.partnerSlot + 1, Header().busAddress[partnerUnit]));
        row.spare->show();
    }
}

// Ends the session without destroying the window. The texts of the rows are stored first, the
// timer and the serial port are stopped, and windowClosed is sent last, when the window is already
// hidden.
void Q_SystemDlg::accept() {
    StoreRowTexts();
    m_compact = 0;
    if (bus::SerialPortOpen()) bus::CloseSerialPort();
    timer_->stop();
    hide();
    Q_EMIT windowClosed();
}

// Escape does nothing: the window is left by Close or its close box.
void Q_SystemDlg::reject() {}

bool Q_SystemDlg::eventFilter(QObject* watched, QEvent* event) {
    // Opening the combo's own list also takes the focus away, with the popup reason. That does not
    // count as leaving the field, so it must not trigger the assignment.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        for (int r = 0; r < identifiedSlotCount; ++r) {
            // Only the channel A combo of a row in use counts, and not while the window is being
            // refilled in code.
            if (watched != rows_[size_t(r)].rfA || updating_) continue;
            const Busy busy(*this);
            if (AssignOutputChannel(r, 0, false)) {
                setProgress(0);
                setStatus(QString());
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Q_SystemDlg::closeEvent(QCloseEvent* event) {
    // While an action is running its handler is still on the stack and works with this window, so
    // the close request is refused.
    if (m_busy) {
        event->ignore();
        return;
    }
    // The close must be granted: the application closes its open windows when
    // it quits, and one that refuses keeps the program running without a frame.
    if (isVisible()) accept();
    event->accept();
}

namespace {
constexpr int kProgressShowMs = 40;
} // namespace

// Takes any position and limits it to 0 to 100. Zero is shown at once; other values wait for the
// next timed update.
void Q_SystemDlg::setProgress(int position) {
    progressValue_ = std::clamp(position, 0, 100);
    if (progressValue_ == 0) {
        progress_->setValue(0);
        return;
    }
    // The bar repaints itself (and the window behind it) at once on each
    // change; during a run it shows the latest value some 25 times a second,
    // from the timer events that the device waits let through.
    if (progressShowPending_) return;
    // One update at a time is enough, because it reads progressValue_ when it fires, not when it
    // was started. If the value is reset to 0 in between, the late update shows 0 as well.
    progressShowPending_ = true;
    QTimer::singleShot(kProgressShowMs, this, [this] {
        progressShowPending_ = false;
        progress_->setValue(progressValue_);
    });
}

void Q_SystemDlg::setStatus(const QString& text) {
    status_->setText(text);
}

// The limit is tested before the step is added, so a step greater than 1 can end slightly above
// it: 18 with limit 19 and step 5 gives 23.
void Q_SystemDlg::StepProgressUpTo(int limit) {
    if (progressValue_ < limit) setProgress(progressValue_ + progressStep_);
}

// Lets the bar advance to just below the end of the slot's share. With five rows the factor is 2,
// so slot 0 stops at 19 and slot 4 at 99; with eight rows slot 0 stops at 9 and slot 7 at 79.
void Q_SystemDlg::stepSlotProgress(int slot) {
    StepProgressUpTo((slot + 1) * progressFactor * 10 - 1);
}

void Q_SystemDlg::OnOutputSegments() {
    const Busy busy(*this);
    // Names and assignments of this unit are copied before the dialog opens, since it works on the
    // project data directly. Comparing afterwards reports a change only if there was one, however
    // the dialog was closed.
    const OutputSegmentNames names = g_project.segmentNames;
    std::array<uint8_t, kSlotsPerUnit * kSegmentEntrySize> entries;
    std::memcpy(entries.data(), SegmentEntry(currentUnit, 0), entries.size());
    BereichszuordnungDlg dialog(this);
    dialog.exec();
    frequencyCheckPending = 1;
    // The names change even when the assignment is cancelled.
    if (std::memcmp(&names, &g_project.segmentNames, sizeof names) != 0 ||
        std::memcmp(entries.data(), SegmentEntry(currentUnit, 0), entries.size()) != 0)
        Q_EMIT projectChanged();
}

void Q_SystemDlg::OnInputSettings() {
    const Busy busy(*this);
    BaseUnitRecord& unit = Unit(currentUnit);
    if (HasXyInputs(unit.unitType)) {
        // Units with X/Y inputs: the LNC supply takes effect when the unit is programmed.
        if (unit.lnbPower == 0) unit.lnbPower = 'A';
        // Read after the default has been filled in, so setting an empty value to 'A' does not
        // count as a change by the user and brings up no message.
        const uint8_t before = unit.lnbPower;
        SAT_EingangDlg dialog(this);
        dialog.exec();
        if (unit.lnbPower != before)
            platform::MessageBox(
                QStringLiteral("The change of the LNC-Power will done,\n\n if the function 'Program "
                               "unit' is executed!\t "),
                QStringLiteral("Information!"), platform::MB_OK);
    } else {
        SAT_EingangW16Dlg dialog(this);
        dialog.exec();
    }
    // The program combos are filled again after either dialog, because the choice of programs can
    // depend on the inputs. The change is reported even if the user altered nothing.
    FillAllProgramCombos();
    Q_EMIT projectChanged();
}
