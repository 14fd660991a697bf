#pragma once
// What the analog and the digital satellite program editors share: the
// satellites (files) of one folder, the programs of the selected one, and
// when the file is read and written. Each editor adds its program fields.
#include "project/sat_database.h"

#include <QDialog>
#include <QString>
#include <memory>

class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;

class SatProgEditor : public QDialog {
    Q_OBJECT
public:
    // The folder: 0 "Satelliten", 1 "Satelliten" below "BC_Import".
    int imported = 0;

    const project::SatDatabaseTables& tables() const { return *tables_; }
    int selectedProgram() const { return program_; }
    QString selectedSatellite() const { return satellite_; }

    // Names of satellites, programs and streams become file names or fields
    // of a '#'-separated line: these characters cannot be kept.
    static bool IsStorableName(const QString& name);

    void setVisible(bool visible) override;
    void accept() override; // "&Close"
    void reject() override; // Cancel, Escape and the close box do nothing

protected:
    struct Texts {
        QString newSatellitePrompt;
        QString renamePrompt;
        QString newProgramPrompt;
        QString otherKindWarning; // when the file still holds programs of the other kind
        QString limitMessage;
        int programLimit;
        bool selectFirstAfterDeletingFirst;
    };
    SatProgEditor(const QString& objectName, const QString& title, const Texts& texts, QWidget* parent);
    ~SatProgEditor() override;

    // Builds the common controls with the editor's control numbers.
    struct Ids {
        int satellites, newSatellite, renameSatellite, deleteSatellite;
        int programs, newProgram, deleteProgram;
    };
    void CreateListControls(const Ids& ids);
    QWidget* listPanel() const { return listPanel_; }
    // The window's frame around `columns` (the program list and the fields):
    // the database-management button and Close below them. The fields are
    // all built by then.
    void layOutWith(QHBoxLayout* columns);

    // The kind of program this editor works on.
    virtual int ProgramCount() const = 0;
    virtual char* ProgramName(int index) = 0;
    virtual void ClearProgram(int index) = 0;
    virtual void SwapPrograms(int a, int b) = 0;
    virtual bool HasOtherKind() const = 0;
    // Controls -> entry; false after a refused value (message shown).
    virtual bool StoreProgram(int index) = 0;
    // Entry -> controls; -1 clears them.
    virtual void ShowProgram(int index) = 0;
    // Fields of a program the user has just named, and of the first program
    // of a new satellite.
    virtual void PresetNewProgram() = 0;
    virtual void FillFirstProgram() = 0;
    virtual QWidget* FrequencyEdit() const = 0;

    // The text of `edit` -> name field of `size` bytes. '#' and control
    // characters are refused (message), and the focus goes to `edit` to mend
    // it. An empty program name keeps the field: it would end the table there
    // and lose the programs after it.
    bool StoreName(char* field, std::size_t size, QLineEdit* edit, bool programName);

    void OnInitDialog();
    void OnNewSatellite();
    void OnRenameSatellite();
    void OnDeleteSatellite();
    void OnNewProgram();
    void OnDeleteProgram();
    void OnSelchangeSatellite();
    void OnSelchangeProgram();
    void SortPrograms();
    bool ReadDatabase();
    bool WriteDatabase();
    bool ConfirmOverwrite();
    // True unless the file changed on disk since the editor read or last wrote it.
    bool StillAsKnown() const;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    std::unique_ptr<project::SatDatabaseTables> tables_;
    QListWidget* satelliteList_ = nullptr;
    QListWidget* programList_ = nullptr;
    QPushButton* newProgramButton_ = nullptr;

private:
    void SelectSatellite(const QString& name);
    void AddSatelliteLine(const QString& name);
    void FillProgramList();
    void SelectProgramRow(int row);
    void LoadSelected(); // read, sort, fill the list and show the first program
    void SetPath(const QString& name);
    QString AskName(const QString& prompt, const QString& initial, int maxLength, bool satellite);
    void WatchFieldEdits();

    Texts texts_;
    QWidget* listPanel_ = nullptr;
    QString satellite_;
    QString path_;
    int program_ = -1;
    bool initialised_ = false;
    // A file that could not be read is written back only when the user
    // changed its programs and confirmed.
    bool readFailed_ = false;
    bool changed_ = false;      // by the user, since the file was read
    platform::KnownFile known_; // what the file held then, or since last written
};
