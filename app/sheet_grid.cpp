#include "app/sheet_grid.h"

#include "app/application.h"
#include "app/column_fitting.h"
#include "app/message_boxes.h"
#include "app/sheet_model.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// Enter in a cell editor hands the text over and leaves the cell as Tab does, at once.
// Cells of one-line rows are painted as one line.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // A row one line high shows its text on that line, cut at the cell's edge: wrapped, the text
    // would move up and let its second line show at the cell's foot.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->rect.height() < 2 * option->fontMetrics.height())
            option->features &= ~QStyleOptionViewItem::WrapText;
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* editor = qobject_cast<QWidget*>(object);
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

} // namespace

SheetGrid::SheetGrid(QWidget* parent) : QTableView(parent)
{
    QFont cellFont(QStringLiteral("宋体"));
    cellFont.setPixelSize(16);
    setFont(cellFont);
    QFont titleFont(QStringLiteral("宋体"));
    titleFont.setPixelSize(15);
    horizontalHeader()->setFont(titleFont);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setTextElideMode(Qt::ElideRight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    fixRowMarkerWidth();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setItemDelegate(new CellDelegate(this));
    setWordWrap(true);
    // A value a few pixels wider than its column is cut at the edge, not replaced by an ellipsis:
    // the fitted widths round down to whole characters, and "P0…" would hide the value entirely.
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    useOwnColours();

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        Q_EMIT titleButtonClicked(model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString());
    });
    connect(qApp, &QApplication::focusChanged, this, &SheetGrid::focusMoved);
}

// The grid stands on the green panel, whose colours its children inherit: its lines and the empty
// area beside the titles and below the row markers would be green. It keeps the colours of its
// own, the empty area in the colour of its cells.
void SheetGrid::useOwnColours()
{
    const QPalette own = QApplication::palette(this);
    QPalette p = palette();
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            p.setColor(group, role, own.color(group, role));
        }
        p.setColor(group, QPalette::Window, own.color(group, QPalette::Base));
    }
    setPalette(p);
}

// The row markers are empty but for the current row's. A width measured from them, as the header
// would measure it from the rows at the sheet's two ends, vanishes whenever the current row stands
// anywhere else; the column keeps the width of its widest marker.
void SheetGrid::fixRowMarkerWidth()
{
    QHeaderView* markers = verticalHeader();
    QStyleOptionHeader option;
    option.initFrom(markers);
    option.orientation = Qt::Vertical;
    int widest = 0;
    for (const QString& marker : {QStringLiteral("▶"), QStringLiteral("I"), QStringLiteral("*")}) {
        option.text = marker;
        widest = std::max(widest, markers->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), markers).width());
    }
    markers->setFixedWidth(widest);
}

void SheetGrid::setSheetModel(SheetModel* model)
{
    model_ = model;
    setModel(model);
    connect(model, &SheetModel::currentRowChanged, this, &SheetGrid::followTable);
}

int SheetGrid::textPadding() const
{
    // The style's text margin on both sides, and the grid line that the cell gives up on its right.
    const int gridLine = showGrid() ? 1 : 0;
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + gridLine;
}

void SheetGrid::resetColumnWidths()
{
    const int zero = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const auto& fields = model_->dataset().fieldInfos();
    for (int column = 0; column < model_->columnCount(); ++column)
        setColumnWidth(column, column_fitting::initialChars(fields[static_cast<size_t>(column)]) * zero + textPadding());
}

void SheetGrid::fitColumns()
{
    const QFontMetrics metrics = fontMetrics();
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    const int rows = model_->rowCount();
    const int first = std::max(0, rowAt(0));
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = rows - 1;
    for (int column = 0; column < model_->columnCount(); ++column) {
        int widest = 0;
        for (int row = first; row <= last && row < rows; ++row)
            widest = std::max(widest, metrics.horizontalAdvance(model_->displayText(row, column)));
        const int chars = column_fitting::fittedChars(columnWidth(column), widest, width(), zero);
        if (chars >= 0)
            setColumnWidth(column, chars * zero + textPadding());
    }
}

void SheetGrid::commitEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void SheetGrid::discardEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex()))
        QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void SheetGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab and Enter leave the cell; neither opens the next cell's editor.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (!model_)
        return;
    if (hint == QAbstractItemDelegate::EditNextItem)
        runHandler([this] { moveToNextCell(); });
    else if (hint == QAbstractItemDelegate::EditPreviousItem)
        runHandler([this] { moveToPreviousCell(); });
}

void SheetGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0)
        keepTopRowWhole();
}

void SheetGrid::updateGeometries()
{
    QTableView::updateGeometries();
    keepTopRowWhole();
}

// Scrolled to the end, the view lines the last row up with its bottom edge and cuts the top row;
// the grid shows whole rows from the top, the last one whole above a blank strip.
void SheetGrid::keepTopRowWhole()
{
    const QScrollBar* bar = verticalScrollBar();
    if (!model_ || model_->rowCount() == 0 || bar->value() != bar->maximum())
        return;
    const int wholeTop = verticalHeader()->sectionPosition(verticalHeader()->logicalIndex(bar->value()));
    const int shift = verticalHeader()->offset() - wholeTop;
    if (shift == 0)
        return;
    verticalHeader()->setOffset(wholeTop);
    viewport()->scroll(0, shift);
}

void SheetGrid::keyPressEvent(QKeyEvent* event)
{
    if (!model_) {
        QTableView::keyPressEvent(event);
        return;
    }
    runHandler([&] { handleKey(event); });
}

void SheetGrid::handleKey(QKeyEvent* event)
{
    data::Dataset& table = model_->dataset();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const bool inserting = table.state() == data::DatasetState::Insert;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        if (plain) {
            moveToNextCell();
            return;
        }
        break;
    case Qt::Key_Backtab:
        moveToPreviousCell();
        return;
    case Qt::Key_Delete:
        if (modifiers == Qt::ControlModifier) {
            if (table.active() && (!table.isEmpty() || inserting)) {
                QMessageBox question(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                                     QMessageBox::Ok | QMessageBox::Cancel, this);
                makeRoomForCaption(question);
                if (question.exec() == QMessageBox::Ok)
                    table.remove();
            }
            return;
        }
        break;
    case Qt::Key_Insert:
        if (plain && table.active()) {
            table.insert();
            return;
        }
        break;
    case Qt::Key_Down:
        if (plain && table.active() && currentIndex().row() == model_->rowCount() - 1) {
            if (!inserting || table.modified())
                table.append();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (table.state() == data::DatasetState::Edit || inserting) {
            table.cancel();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void SheetGrid::moveToNextCell()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    if (current.column() + 1 < model_->columnCount()) {
        setCurrentIndex(current.siblingAtColumn(current.column() + 1));
        return;
    }
    if (current.row() + 1 < model_->rowCount()) {
        setCurrentIndex(model_->index(current.row() + 1, 0));
        return;
    }
    data::Dataset& table = model_->dataset();
    if (table.state() != data::DatasetState::Insert || table.modified()) {
        table.append();
        setCurrentIndex(model_->index(model_->rowCount() - 1, 0));
    }
}

void SheetGrid::moveToPreviousCell()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    if (current.column() > 0)
        setCurrentIndex(current.siblingAtColumn(current.column() - 1));
    else if (current.row() > 0)
        setCurrentIndex(model_->index(current.row() - 1, model_->columnCount() - 1));
}

void SheetGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (following_ || !model_ || !current.isValid())
        return;
    data::Dataset& table = model_->dataset();
    if (!table.active() || current.row() + 1 == table.recNo())
        return;
    runHandler([&] { table.setRecNo(current.row() + 1); });
    // A refused post keeps the table on its row, and the grid with it. The key or click that
    // asked for the move selects the cell it aimed at once this returns: the highlight is put
    // back on the current cell after it.
    if (table.recNo() - 1 != current.row()) {
        followTable(table.recNo() - 1);
        QMetaObject::invokeMethod(this, [this] {
            if (currentIndex().isValid())
                selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
        }, Qt::QueuedConnection);
    }
}

void SheetGrid::followTable(int row)
{
    if (row < 0 || row >= model_->rowCount() || currentIndex().row() == row)
        return;
    following_ = true;
    setCurrentIndex(model_->index(row, std::max(0, currentIndex().column())));
    following_ = false;
}

void SheetGrid::focusMoved(QWidget* old, QWidget* now)
{
    // Only a move of the focus to another control of the window counts, not a switch of windows.
    if (!model_ || !old || !now || now->window() != window())
        return;
    if (!(old == this || isAncestorOf(old)) || now == this || isAncestorOf(now))
        return;
    data::Dataset& table = model_->dataset();
    if (table.state() == data::DatasetState::Insert && !table.modified())
        table.cancel();
}
