/*
 * Implements three controls for the settings window on top of Qt widgets. TColorCombo keeps each
 * colour's 0x00BBGGRR value as item data and turns index changes into ColorChanged. TFolderTree
 * keeps each item's program path and a listed flag in item data roles, and fills a folder's
 * children only on its first expansion. SelectPath reuses that lazy filling to walk down to a
 * path. TSpinEdit reserves a button strip through a style sheet and paints its own arrows into the
 * areas that UpRect and DownRect compute.
 */
#include "ui/UConfigControls.h"

#include "platform/Drives.h"
#include "platform/Files.h"
#include "toolkit/USkinData.h"
#include "ui/UWindowsCommon.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

// Item data roles: the folder's program path, and a flag that FillChildren sets once it has listed
// that folder, so later expansions do not add the children again.
constexpr int kPathRole = Qt::UserRole;
constexpr int kListedRole = Qt::UserRole + 1;

struct TNamedColor {
    const char* Name;
    uint32_t Ref;
};

// The standard colours in their usual order, as 0x00BBGGRR.
constexpr TNamedColor kStandardColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

// A 16 by 12 pixel icon filled with the colour, converted from its 0x00BBGGRR value by
// wnd::ColorFromRef.
QIcon Swatch(uint32_t ref) {
    QPixmap pm(16, 12);
    pm.fill(wnd::ColorFromRef(ref));
    return {pm};
}

} // namespace

TColorCombo::TColorCombo(QWidget* parent) : QComboBox(parent) {
    for (const auto& c : kStandardColors)
        AddColor(c.Name, c.Ref);
    // Index -1 occurs when the list has no current item, for example after it is cleared; no
    // ColorChanged is sent for it.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) emit ColorChanged(Selected());
    });
}

void TColorCombo::AddColor(const QString& name, uint32_t ref) {
    addItem(Swatch(ref), name, QVariant::fromValue(ref));
}

// With no current item this returns 0, which is also Black's value.
uint32_t TColorCombo::Selected() const {
    return currentIndex() < 0 ? 0 : currentData().value<uint32_t>();
}

// Looks the value up among the item data. An unknown value is appended under its hex form and then
// selected, so 0x123456 is listed as $00123456. setCurrentIndex emits ColorChanged unless signals
// are blocked or the index does not change.
void TColorCombo::SetSelected(uint32_t ref) {
    int i = findData(QVariant::fromValue(ref));
    if (i < 0) {
        AddColor(QString("$%1").arg(ref, 8, 16, QChar('0')).toUpper(), ref);
        i = count() - 1;
    }
    setCurrentIndex(i);
}

TFolderTree::TFolderTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { FillChildren(item); });
    Reload();
}

// Each drive gives a top item whose program path is its letter and a colon, such as C:, shown with
// its native root in brackets. Every item starts with an expand indicator before anything has been
// listed.
void TFolderTree::Reload() {
    clear();
    for (const auto& d : plat::DriveTable()) {
        auto* item = new QTreeWidgetItem(this);
        std::string path{d.Letter, ':'};
        item->setText(
            0, QString("%1 (%2)").arg(QString::fromStdString(path), QString::fromStdString(d.NativeRoot)));
        item->setData(0, kPathRole, wnd::ToQ(path));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

// Runs at most once per item. A folder that cannot be listed counts as empty. Only directories
// that are not reparse points, other than . and .., become children, sorted by byte value so case
// matters. Each child's path is the parent's path plus a backslash and its name, so C: and Music
// give C:\Music.
void TFolderTree::FillChildren(QTreeWidgetItem* item) {
    if (item->data(0, kListedRole).toBool()) return;
    item->setData(0, kListedRole, true);
    std::string folder = wnd::FromQ(item->data(0, kPathRole).toString());
    std::vector<plat::TSearchRec> entries;
    if (!plat::ListFolder(folder + "\\", entries)) entries.clear();
    std::vector<std::string> names;
    for (const auto& e : entries)
        if ((e.Attr & plat::faDirectory) && !(e.Attr & plat::faReparsePoint) && e.Name != "." &&
            e.Name != "..")
            names.push_back(e.Name);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        auto* child = new QTreeWidgetItem(item);
        child->setText(0, wnd::ToQ(n));
        child->setData(0, kPathRole, wnd::ToQ(std::string(folder).append("\\").append(n)));
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // With no subfolders the indicator goes away, so the item no longer looks expandable.
    if (names.empty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

std::string TFolderTree::SelectedPath() const {
    QTreeWidgetItem* item = currentItem();
    return item ? wnd::FromQ(item->data(0, kPathRole).toString()) : std::string();
}

// A case-insensitive walk from a drive whose path begins the target. At each level the node's
// children are listed, and the walk follows the child that equals the target or that, with a
// backslash added, begins it. For c:\music\pop the walk goes C:, then C:\Music, then C:\Music\Pop;
// the backslash test keeps C:\Music\Po from being taken. Folders expanded during a failed walk
// stay expanded, and the selection is left unchanged.
bool TFolderTree::SelectPath(const std::string& programPath) {
    QString want = wnd::ToQ(programPath);
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < topLevelItemCount() && !found; ++i) {
        QTreeWidgetItem* node = topLevelItem(i);
        QString path = node->data(0, kPathRole).toString();
        if (!want.startsWith(path, Qt::CaseInsensitive)) continue;
        while (node) {
            path = node->data(0, kPathRole).toString();
            if (path.compare(want, Qt::CaseInsensitive) == 0) {
                found = node;
                break;
            }
            FillChildren(node);
            QTreeWidgetItem* next = nullptr;
            for (int k = 0; k < node->childCount() && !next; ++k) {
                QString c = node->child(k)->data(0, kPathRole).toString();
                if (want.compare(c, Qt::CaseInsensitive) == 0 ||
                    want.startsWith(c + "\\", Qt::CaseInsensitive))
                    next = node->child(k);
            }
            // Expanding fires itemExpanded, but its FillChildren call returns at once because this
            // node has just been listed.
            if (next) node->setExpanded(true);
            node = next;
        }
    }
    if (!found) return false;
    setCurrentItem(found);
    return true;
}

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
    // The right padding keeps the text clear of the button strip, and both buttons are pinned into
    // that strip at ButtonWidth wide.
    setStyleSheet(
        QString("QSpinBox { padding-right: %1px; }"
                "QSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right;"
                " width: %1px; border: none; }"
                "QSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right;"
                " width: %1px; border: none; }")
            .arg(ButtonWidth));
}

QSize TSpinEdit::minimumSizeHint() const {
    QSize s = QSpinBox::minimumSizeHint();
    const QFontMetrics fm(font());
    // For a range of -15 to 15 the wider text is -15, so the width is that text plus 12 plus
    // ButtonWidth, unless the base hint is already wider.
    const int widest = std::max(fm.horizontalAdvance(textFromValue(minimum()) + suffix() + prefix()),
                                fm.horizontalAdvance(textFromValue(maximum()) + suffix() + prefix()));
    // Text, the line edit's own margins and frame, and the buttons.
    s.setWidth(std::max(s.width(), widest + 12 + ButtonWidth));
    // The height is at least one text line plus 6 pixels.
    s.setHeight(std::max(s.height(), fm.height() + 6));
    return s;
}

QSize TSpinEdit::sizeHint() const {
    return QSpinBox::sizeHint().expandedTo(minimumSizeHint());
}

// The top half of the strip inside a one-pixel frame. With a height of 22, UpRect covers rows 1 to
// 10 and DownRect covers rows 11 to 20.
QRect TSpinEdit::UpRect() const {
    return {width() - ButtonWidth - 1, 1, ButtonWidth, (height() - 2) / 2};
}

QRect TSpinEdit::DownRect() const {
    const int top = 1 + (height() - 2) / 2;
    return {width() - ButtonWidth - 1, top, ButtonWidth, height() - 1 - top};
}

// Draws over the base painting. Each arrow is a triangle at most 8 wide, so a 14 by 10 area gets
// an 8 by 5 arrow. It uses the skin's list font colour, or that colour at alpha 90 when the widget
// is disabled or the value already sits at the limit the arrow steps towards.
void TSpinEdit::paintEvent(QPaintEvent* e) {
    QSpinBox::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor on = tk::SkinData().Colors().ListFontColor;
    QColor off = on;
    off.setAlpha(90);
    auto arrow = [&](const QRect& r, bool up, bool enabled) {
        const int w = std::min(r.width() - 4, 8), h = std::max(3, std::min(r.height() - 2, w / 2 + 1));
        const QPointF c = QRectF(r).center();
        QPolygonF tri;
        if (up)
            tri << QPointF(c.x() - w / 2.0, c.y() + h / 2.0) << QPointF(c.x() + w / 2.0, c.y() + h / 2.0)
                << QPointF(c.x(), c.y() - h / 2.0);
        else
            tri << QPointF(c.x() - w / 2.0, c.y() - h / 2.0) << QPointF(c.x() + w / 2.0, c.y() - h / 2.0)
                << QPointF(c.x(), c.y() + h / 2.0);
        p.setBrush(enabled ? on : off);
        p.drawPolygon(tri);
    };
    const bool enabled = isEnabled();
    arrow(UpRect(), true, enabled && value() < maximum());
    arrow(DownRect(), false, enabled && value() > minimum());
}
