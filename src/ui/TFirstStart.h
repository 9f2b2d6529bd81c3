#pragma once

#include "FirstTask.h"
#include "TemplateCollection.h"

#include <QList>
#include <QWizard>

#include <functional>
#include <memory>

namespace Ui {
class TFirstStart;
}

namespace vst {

class AppCore;
class OffsiteProbe;

// The assistant of a first start: what to back up, where, when and how much to keep, in four
// steps, ending in one task with one archive per run. "Skip" leaves everything as it was.
class TFirstStart : public QWizard {
    Q_OBJECT
public:
    // templatesFolder empty: the Templates folder beside the program.
    explicit TFirstStart(AppCore& core, QWidget* parent = nullptr,
                         const QString& templatesFolder = QString());
    ~TFirstStart() override;

    FirstTaskChoices Choices() const;

    bool validateCurrentPage() override;
    // Makes the folder and the task; a problem with the folder leads back to the place.
    void accept() override;

private:
    void FillWhat(const QString& templatesFolder);
    void AddFolderToBackUp();
    void FillWhere();
    void AddRemotes(const QStringList& names);
    void ChooseOtherFolder();
    void ShowPlace();
    void ShowWhen();
    void ShowSummary();
    QString ChosenFolder() const;
    QString ChosenRemote() const;
    void BackToPlace(const QString& problem);

    std::unique_ptr<Ui::TFirstStart> ui_;
    AppCore& core_;
    QString templatesFolder_;
    QList<TLineTempl> lines_; // by the UserRole of the template rows
    OffsiteProbe* remotes_;
};

// At a start with no task at all, shows the assistant and calls then when it closes, made
// task or not; null when there are tasks. The event loop goes on meanwhile, so the scheduler
// and a SIGTERM work as ever.
std::unique_ptr<TFirstStart> OfferFirstTask(AppCore& core, std::function<void()> then);

} // namespace vst
