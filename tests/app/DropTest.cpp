// Files dropped on the main and play-list windows: added to the library and the play
// list, the first of them played; a drag without files is refused.
#include "PlayerFixture.h"
#include "app/UDesktopSession.h"
#include "platform/Files.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace fs = std::filesystem;

TEST_F(PlayerTest, FilesDroppedOnEitherWindowAreAddedAndTheFirstPlays) {
    StartWindows();
    TDesktopSession session(*Main, {});
    struct {
        const char* name;
        QWidget* window;
        const char* folder;
    } cases[] = {{"main window", Main.get(), "dropped-on-main"},
                 {"play list", List.get(), "dropped-on-list"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, because songs dropped in the first case stay in the list
        // and copying onto an existing file would fail.
        fs::create_directories(Dir / (std::string("Music/") + c.folder));
        // The file copied from a.mp3 is named 2.mp3 and the one from b.mp3 is named 1.mp3, so
        // 1.mp3 playing shows that name order decides, not source or copy order.
        const std::string second = Dir / (std::string("Music/") + c.folder + "/2.mp3");
        const std::string first = Dir / (std::string("Music/") + c.folder + "/1.mp3");
        fs::copy_file(Native("a.mp3"), second);
        fs::copy_file(Native("b.mp3"), first);
        // Rows are counted before the drop, so the check on the two added rows holds whatever the
        // list already holds.
        const int rows = List->LastIndex() + 1;

        QMimeData text;
        text.setText("not a file");
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.window, &refused);
        EXPECT_FALSE(refused.isAccepted());

        // The folder's songs in name order: 1.mp3 plays.
        QMimeData files;
        // The URL is the folder itself, so the drop must expand it into its two songs.
        files.setUrls(
            {QUrl::fromLocalFile(QString::fromStdString(Dir / (std::string("Music/") + c.folder)))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.window, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.window, &drop);
        // Playing starts later than the drop, so it is waited for; the checks after it depend on
        // it.
        ASSERT_TRUE(WaitFor([&] { return Player().FileName() == plat::ToProgramPath(first); }))
            << "playing " << Player().FileName();
        EXPECT_EQ(Player().State(), psPlaying);
        EXPECT_EQ(List->LastIndex() + 1, rows + 2);
        EXPECT_EQ(RowFile(List->SelectedIndex()), plat::ToProgramPath(first));
    }
}
