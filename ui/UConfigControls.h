#pragma once
// Two controls only the settings window needs: a colour list with the standard
// colours, and a folder tree over the drive table that hands out program paths.
#include <QComboBox>
#include <QSpinBox>
#include <QTreeWidget>

#include <cstdint>
#include <string>

// Colour list offering the sixteen standard colours; a colour not among them
// is added as its own entry when selected, so no setting is lost.
class TColorCombo : public QComboBox {
    Q_OBJECT
  public:
    explicit TColorCombo(QWidget* parent = nullptr);
    uint32_t Selected() const; // 0x00BBGGRR
    void SetSelected(uint32_t ref);

  signals:
    void ColorChanged(uint32_t ref);

  private:
    void AddColor(const QString& name, uint32_t ref);
};

// Folder tree rooted at the drives (the program's "desktop"): one top item per
// drive, children listed when a node is expanded. Item data is the program
// path of the folder ("C:\Music\Pop").
class TFolderTree : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TFolderTree(QWidget* parent = nullptr);
    // Rebuilds the drive items from the drive table.
    void Reload();
    // Program path of the selected folder, or empty.
    std::string SelectedPath() const;
    // Expands the tree down to `programPath` and selects it; false when not found.
    bool SelectPath(const std::string& programPath);

  private:
    void FillChildren(QTreeWidgetItem* item);
};

// Integer spin edit that always shows its widest value whole and draws its own arrows: a
// style sheet that colours the buttons leaves the style's arrows out.
class TSpinEdit : public QSpinBox {
    Q_OBJECT
  public:
    explicit TSpinEdit(QWidget* parent = nullptr);
    static constexpr int ButtonWidth = 14;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // The up and down buttons' areas (widget coordinates).
    QRect UpRect() const;
    QRect DownRect() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
};
