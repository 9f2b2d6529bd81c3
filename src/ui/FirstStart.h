#pragma once

#include "FirstTask.h"
#include "TemplateCollection.h"

#include <QList>
#include <QWizard>

#include <functional>
#include <memory>

namespace Ui {
class FirstStart;
}

namespace vst {

class AppCore;
class OffsiteProbe;

// The assistant of a first start: what to back up, where, when and how much to keep, in four
// steps, ending in one task with one archive per run. "Skip" leaves everything as it was.
class FirstStart : public QWizard {
    Q_OBJECT
public:
    // templatesFolder empty: the Templates folder beside the program.
    explicit FirstStart(AppCore& core, QWidget* parent = nullptr,
                        const QString& TemplatesFolder = QString());
    ~FirstStart() override;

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

    std::unique_ptr<Ui::FirstStart> ui_;
    AppCore& core_;
    QString templatesFolder_;
    QList<TLineTempl> lines_; // by the UserRole of the template rows
    OffsiteProbe* remotes_;
};

// At a start with no task at all, shows the assistant and calls then when it closes, made
// task or not; null when there are tasks. The event loop goes on meanwhile, so the scheduler
// and a SIGTERM work as ever.
std::unique_ptr<FirstStart> OfferFirstTask(AppCore& core, std::function<void()> then);

} // namespace vst
