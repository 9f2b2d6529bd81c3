// The task properties dialog's lists: the three path lists, the schedule, their actions,
// context menus and enable rules.
#include "TPropTask.h"

#include "Icons.h"
#include "TSelectFile.h"
#include "TSheldue.h"
#include "ui_TPropTask.h"

#include "LocaleFormat.h"
#include "OffsiteProbe.h"
#include "Task.h"
#include "UiPort.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace vst {

namespace {

// The position is the number kept in the schedule: 0 is any day, 1 Monday, 7 Sunday. FillSchedule
// turns numbers into these names and StoreSchedule turns them back, so the order must not change.
const QStringList kWeekdayNames = {QStringLiteral("Any"),      QStringLiteral("Monday"),
                                   QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"),
                                   QStringLiteral("Thursday"), QStringLiteral("Friday"),
                                   QStringLiteral("Saturday"), QStringLiteral("Sunday")};

// Numbered in the same way: 0 is any month, 1 January, 12 December.
const QStringList kMonthNames = {
    QStringLiteral("Any"),       QStringLiteral("January"), QStringLiteral("February"),
    QStringLiteral("March"),     QStringLiteral("April"),   QStringLiteral("May"),
    QStringLiteral("June"),      QStringLiteral("July"),    QStringLiteral("August"),
    QStringLiteral("September"), QStringLiteral("October"), QStringLiteral("November"),
    QStringLiteral("December")};

// A name's number in the list; 0 for an unknown name.
std::uint16_t nameNumber(const QStringList& names, const QString& name) {
    // indexOf gives -1 for a name that is not in the list; max lifts it to 0, the "Any" entry.
    // "May" gives 5.
    return static_cast<std::uint16_t>(std::max<qsizetype>(names.indexOf(name), 0));
}

// Used for comparing, not for display: outer spaces and letter case do not count, so " C:\Data"
// and "c:\data" are the same path.
QString foldedPath(const QString& text) {
    return QLocale().toLower(text.trimmed());
}

// Builds one row with a check box in the first column that holds the entry's enabled state. The
// texts must not be empty, as first() needs an item. The items belong to the model once the row is
// appended.
QList<QStandardItem*> scheduleRow(const QStringList& texts, bool active) {
    QList<QStandardItem*> row;
    for (const QString& text : texts) {
        auto* item = new QStandardItem(text);
        item->setEditable(false);
        row << item;
    }
    row.first()->setCheckable(true);
    row.first()->setCheckState(active ? Qt::Checked : Qt::Unchecked);
    return row;
}

// Reads through the view's model, so the row number is the one on screen and not the source
// model's.
QStringList rowTexts(const TQSListView& list, int viewRow) {
    QStringList texts;
    for (int column = 0; column < list.model()->columnCount(); ++column)
        texts << list.model()->index(viewRow, column).data().toString();
    return texts;
}

} // namespace

// Gives each list its model, columns and selection mode. SetUpActions connects to the lists'
// models and selection models, so this belongs before it.
void TPropTask::SetUpLists() {
    const auto pathList = [](TQSListView* list, QStandardItemModel& model) {
        model.setHorizontalHeaderLabels({QStringLiteral("Path")});
        list->SetSourceModel(&model);
        list->setColumnWidth(0, 330);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    };
    pathList(ui_->ListFile, fileModel_);
    pathList(ui_->ListNot, notModel_);
    pathList(ui_->ListCopy, copyModel_);
    // The copy list is left out: AddPathEntry makes its entries read-only.
    for (TQSListView* list : {ui_->ListFile, ui_->ListNot})
        list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    offsiteProbe_ = new OffsiteProbe(this);
    connect(offsiteProbe_, &OffsiteProbe::Checked, ui_->offsiteStatus, &QLabel::setText);
    // One check after a burst of changes, such as filling the list.
    auto* settle = new QTimer(this);
    // Starting a running timer begins its wait again, so fifty rows added in quick succession lead
    // to one check, 200 ms after the last of them.
    settle->setSingleShot(true);
    settle->setInterval(200);
    connect(settle, &QTimer::timeout, this, &TPropTask::CheckOffsiteTargets);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&copyModel_, signal, settle, qOverload<>(&QTimer::start));
    scheduleModel_.setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Day"),
                                              QStringLiteral("Weekday"), QStringLiteral("Month")});
    ui_->SheldueList->SetSourceModel(&scheduleModel_);
    ui_->SheldueList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const int widths[] = {90, 75, 90, 90};
    for (int column = 0; column < 4; ++column)
        ui_->SheldueList->setColumnWidth(column, widths[column]);
}

// Creates two sets of actions, one shared by the three path lists and one for the schedule, then
// ties them to menus, buttons and lists. UpdateActions keeps their enabled state, and the buttons
// follow the actions.
void TPropTask::SetUpActions() {
    const auto make = [this](const char* name, const QString& caption, const QKeySequence& keys) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        // The keys act on the list that has the focus.
        action->setShortcutContext(Qt::WidgetShortcut);
        return action;
    };
    selectAll_ = make("caSelectAll", QStringLiteral("Select All"), QKeySequence::SelectAll);
    addAction_ = make("addAction", QStringLiteral("Add"), Qt::Key_Insert);
    delAction_ = make("delAction", QStringLiteral("Remove..."), Qt::Key_Delete);
    clearAction_ = make("clearAction", QStringLiteral("Remove all..."), Qt::CTRL | Qt::Key_Delete);
    // These reuse the keys of the path actions. There is no clash, because each set is added just
    // to its own lists and a widget shortcut works where its action was added.
    addSh_ = make("addSh", QStringLiteral("Add"), Qt::Key_Insert);
    delSh_ = make("delSh", QStringLiteral("Remove..."), Qt::Key_Delete);
    clSh_ = make("clSh", QStringLiteral("Remove all..."), Qt::CTRL | Qt::Key_Delete);

    connect(selectAll_, &QAction::triggered, this, [this] {
        // Pages without a list give null, and the action then does nothing.
        if (TQSListView* list = ShownList())
            list->selectAll();
    });
    connect(addAction_, &QAction::triggered, this, &TPropTask::AddFiles);
    // The list is looked up when the action fires, not when it is connected, so one action serves
    // whichever path list is shown.
    connect(delAction_, &QAction::triggered, this, [this] { RemoveSelected(ShownPathList()); });
    connect(clearAction_, &QAction::triggered, this, [this] { RemoveAll(ShownPathList()); });
    connect(addSh_, &QAction::triggered, this, &TPropTask::AddScheduleEntry);
    connect(delSh_, &QAction::triggered, this, [this] { RemoveSelected(*ui_->SheldueList); });
    connect(clSh_, &QAction::triggered, this, [this] { RemoveAll(*ui_->SheldueList); });

    // The order is fixed: select all, separator, add, remove, remove all. bind finds the last
    // three by position.
    const auto menu = [this](const char* name, QAction* add, QAction* del, QAction* clear) {
        auto* popup = new QMenu(this);
        popup->setObjectName(QString::fromLatin1(name));
        popup->addAction(selectAll_);
        popup->addSeparator();
        popup->addActions({add, del, clear});
        return popup;
    };
    pathMenu_ = menu("PopupMenu", addAction_, delAction_, clearAction_);
    scheduleMenu_ = menu("PopupMenuSh", addSh_, delSh_, clSh_);

    const auto bind = [this](TQSListView* list, QMenu* popup, QPushButton* add, QPushButton* del,
                             QPushButton* clear) {
        // Besides the menu, the list itself needs the actions, or their shortcuts would not work
        // in it.
        list->addActions(popup->actions());
        connect(list, &QWidget::customContextMenuRequested, popup,
                [list, popup](QPoint at) { popup->popup(list->viewport()->mapToGlobal(at)); });
        const QList<QAction*> actions = popup->actions();
        const QList<QPushButton*> buttons = {add, del, clear};
        for (int i = 0; i < 3; ++i) {
            // Positions 0 and 1 are select all and the separator, so add, remove and remove all
            // sit at 2, 3 and 4 and pair with buttons 0, 1 and 2.
            QAction* action = actions[i + 2];
            QPushButton* button = buttons[i];
            connect(button, &QPushButton::clicked, action, &QAction::trigger);
            // The three path lists share their actions, so a change in one action's state reaches
            // the matching button on all three pages.
            connect(action, &QAction::changed, button,
                    [button, action] { button->setEnabled(action->isEnabled()); });
        }
        // Selection, row count and current page decide what is enabled, so a change in any of them
        // runs UpdateActions again.
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TPropTask::UpdateActions);
        connect(list->model(), &QAbstractItemModel::rowsInserted, this, &TPropTask::UpdateActions);
        connect(list->model(), &QAbstractItemModel::rowsRemoved, this, &TPropTask::UpdateActions);
        connect(list->model(), &QAbstractItemModel::modelReset, this, &TPropTask::UpdateActions);
    };
    bind(ui_->ListFile, pathMenu_, ui_->fileAdd, ui_->fileDelete, ui_->fileClear);
    bind(ui_->ListNot, pathMenu_, ui_->notAdd, ui_->notDelete, ui_->notClear);
    bind(ui_->ListCopy, pathMenu_, ui_->copyAdd, ui_->copyDelete, ui_->copyClear);
    bind(ui_->SheldueList, scheduleMenu_, ui_->shAdd, ui_->shDelete, ui_->shClear);
    connect(ui_->Pages, &QTabWidget::currentChanged, this, &TPropTask::UpdateActions);
    UpdateActions();
}

// Pages other than the include and copy pages give the exclude list, even one that holds no path
// list. Callers that need to know whether a list is shown use ShownList.
TQSListView& TPropTask::ShownPathList() const {
    QWidget* page = ui_->Pages->currentWidget();
    if (page == ui_->fileList)
        return *ui_->ListFile;
    if (page == ui_->CopyTo)
        return *ui_->ListCopy;
    return *ui_->ListNot;
}

TQSListView* TPropTask::ShownList() const {
    QWidget* page = ui_->Pages->currentWidget();
    if (page == ui_->sh)
        return ui_->SheldueList;
    if (page == ui_->fileList || page == ui_->notCompress || page == ui_->CopyTo)
        return &ShownPathList();
    return nullptr;
}

bool TPropTask::ShowsSendTo() const {
    return ui_->Pages->currentWidget() == ui_->CopyTo;
}

// Updates the set that belongs to the shown list; the other set is brought up to date when its
// page is opened. Removing all needs rows, removing needs a selection. On a page without a list
// the states stay as they were.
void TPropTask::UpdateActions() {
    TQSListView* list = ShownList();
    if (!list)
        return;
    const bool schedule = list == ui_->SheldueList;
    const bool hasRows = list->model()->rowCount() > 0;
    (schedule ? clSh_ : clearAction_)->setEnabled(hasRows);
    selectAll_->setEnabled(hasRows);
    (schedule ? delSh_ : delAction_)->setEnabled(list->selectionModel()->hasSelection());
}

// Adds to whichever path list is shown. A path already there, compared in folded form, is dropped
// without a message; the text itself is stored as given.
void TPropTask::AddPathEntry(const QString& text) {
    TQSListView& list = ShownPathList();
    // The cast relies on SetUpLists, which gives the path lists QStandardItemModel sources.
    auto* model = static_cast<QStandardItemModel*>(list.SourceModel());
    const QString wanted = foldedPath(text);
    for (int row = 0; row < model->rowCount(); ++row)
        if (foldedPath(model->item(row)->text()) == wanted)
            return;
    auto* item = new QStandardItem(Icons::Get(QStringLiteral("folder")), text);
    item->setEditable(&list != ui_->ListCopy);
    model->appendRow(item);
}

void TPropTask::ReplaceIncludeAndExclude(const QStringList& include, const QStringList& exclude) {
    FillPathList(fileModel_, include, true);
    FillPathList(notModel_, exclude, true);
}

// Replaces the whole content. Unlike AddPathEntry it does not look for duplicates, so repeated
// lines stay repeated.
void TPropTask::FillPathList(QStandardItemModel& model, const QStringList& lines, bool editable) {
    model.removeRows(0, model.rowCount());
    for (const QString& line : lines) {
        auto* item = new QStandardItem(Icons::Get(QStringLiteral("folder")), line);
        item->setEditable(editable);
        model.appendRow(item);
    }
}

// The lines come in the order on screen, so sorting a list also changes the order returned here.
QStringList TPropTask::PathLines(const TQSListView& list) const {
    QStringList lines;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        lines << list.model()->index(row, 0).data().toString();
    return lines;
}

// With nothing selected it returns before the question is asked.
void TPropTask::RemoveSelected(TQSListView& list) {
    if (!list.selectionModel()->hasSelection() ||
        !Ui().AskYesNo(QStringLiteral("Delete the selected items?")))
        return;
    // The row numbers are collected before the first removal, since removing rows changes the
    // selection, and they are mapped because the view may be sorted differently from its source.
    QList<int> rows;
    for (const QModelIndex& index : list.selectionModel()->selectedRows())
        rows << list.MapToSource(index).row();
    // Highest row first, so that a removal does not shift the rows still to go. With rows 2 and 5,
    // removing 2 first would turn 5 into 4, and the wrong row would follow.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        list.SourceModel()->removeRow(row);
}

// An empty list is left alone without asking. The rows are removed from the source model, and the
// view follows.
void TPropTask::RemoveAll(TQSListView& list) {
    if (list.model()->rowCount() == 0 || !Ui().AskYesNo(QStringLiteral("Delete all items?")))
        return;
    list.SourceModel()->removeRows(0, list.SourceModel()->rowCount());
}

void TPropTask::AddFiles() {
    TSelectFile browser(*this, nullptr);
    browser.exec();
}

// The new entry is added enabled, unless a row with the same four texts exists. The check box is
// not compared, so a disabled row with those texts also blocks the addition.
void TPropTask::AddScheduleEntry() {
    TSheldue dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList texts = dialog.RowTexts();
    for (int row = 0; row < ui_->SheldueList->model()->rowCount(); ++row)
        if (rowTexts(*ui_->SheldueList, row) == texts)
            return;
    scheduleModel_.appendRow(scheduleRow(texts, true));
}

void TPropTask::SortLists() {
    for (TQSListView* list : {ui_->ListFile, ui_->ListNot, ui_->ListCopy, ui_->SheldueList}) {
        // Both setters run before HeaderClick, so each list enters the click with the same
        // direction and previous column, whatever the user had sorted by.
        list->SetNaprSort(1);
        list->SetOldColumnToSort(0);
        list->HeaderClick(0);
    }
}

// The old result is cleared at once; the new one arrives through the probe's Checked signal,
// connected in SetUpLists.
void TPropTask::CheckOffsiteTargets() {
    ui_->offsiteStatus->setText(QString());
    offsiteProbe_->CheckEntries(PathLines(*ui_->ListCopy));
}

// Replaces the rows with the task's schedule. A weekday or month number outside its list is shown
// as "Any", for example month 13, and StoreSchedule would then save it as 0.
void TPropTask::FillSchedule() {
    scheduleModel_.removeRows(0, scheduleModel_.rowCount());
    for (const auto& line : task_.Schedule) {
        const QStringList texts = {FormatLongTime(line->Time), QString::number(line->Day),
                                   kWeekdayNames.value(line->Weekday, kWeekdayNames.first()),
                                   kMonthNames.value(line->Month, kMonthNames.first())};
        scheduleModel_.appendRow(scheduleRow(texts, line->Enabled));
    }
}

// The reverse of FillSchedule: drops the task's lines and rebuilds them from the rows in the order
// on screen. The columns are read by position: time, day, weekday, month.
void TPropTask::StoreSchedule() {
    task_.ClearSchedule();
    const TQSListView& list = *ui_->SheldueList;
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        const QStringList texts = rowTexts(list, row);
        TSheldueLine line;
        // A text that does not parse as a time is stored as midnight.
        line.Time = ParseTime(texts[0]).value_or(QTime(0, 0));
        bool number = false;
        const uint day = texts[1].toUInt(&number);
        // A day that is no number or is above 31 becomes 0: "15" stays 15, while "32" and "abc"
        // both give 0.
        line.Day = static_cast<std::uint16_t>(number && day <= 31 ? day : 0);
        line.Weekday = nameNumber(kWeekdayNames, texts[2]);
        line.Month = nameNumber(kMonthNames, texts[3]);
        line.Enabled = list.model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        task_.AddScheduleLine(line);
    }
}

} // namespace vst
