#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "views/export/RecordingItem.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace vistrel::views {

// Where the browser finds the recordings: the recordings folder (read afresh, on the main
// thread, at the start of every load) and the loader of a screen movie's duration (called off
// the main thread, one movie after another).
struct RecordingSources {
    std::function<std::filesystem::path()> recordingsFolder;
    MovieDurationLoader loadDuration;
};

// One row of the browser: a film tile, the recording's date, its duration and the webcam and
// cursor marks, over an accent background while selected or a grey one while hovered. Tab reaches
// it with the kit's focus ring; there Up and Down ask for the row above or below, and Return,
// Enter or Space choose it as a click does.
class RecordingRow : public QWidget {
    Q_OBJECT
public:
    RecordingRow(RecordingItem recording, bool isSelected, QWidget* parent = nullptr);

    const RecordingItem& recording() const { return recording_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    bool isHovered() const { return isHovered_; }
    // The date as shown: the locale's date and short time in the local time zone.
    QString dateText() const;

    QSize sizeHint() const override;

signals:
    void clicked(const QString& folder);
    // Up (-1) or Down (+1) while the row has the keyboard.
    void stepped(int by);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    RecordingItem recording_;
    bool isSelected_;
    bool isHovered_ = false;
};

// The export window's sidebar: the recordings of the recordings folder, newest first, their rows
// built as they scroll into view. It owns no selection: it shows the export window's and reports
// clicks. Each time it is shown it starts empty and loading and loads again; Refresh loads again
// too. Loads are not serialised: each replaces the list when it finishes. Refresh and the rows
// take the keyboard by Tab; the arrow keys move it from row to row (building the next rows when
// it reaches the last one built), and a row that had it keeps it when a load replaces the rows.
class RecordingBrowserView : public QWidget {
    Q_OBJECT
public:
    explicit RecordingBrowserView(RecordingSources sources, QWidget* parent = nullptr);

    // The export window's selection (empty: none).
    void setSelectedRecording(const std::optional<std::filesystem::path>& folder);
    const std::optional<std::filesystem::path>& selectedRecording() const { return selected_; }

    const std::vector<RecordingItem>& recordings() const { return recordings_; }
    bool isLoading() const { return isLoading_; }
    // The rows built so far: the first `rowBatch`, then more as the list scrolls to its end.
    std::vector<RecordingRow*> rows() const { return rows_; }
    static constexpr size_t rowBatch = 40;
    QWidget* refreshButton() const { return refresh_; }
    // The page shown now: the loading indicator, the empty state or the list.
    QWidget* currentPage() const;
    QWidget* emptyPage() const { return emptyPage_; }
    QWidget* loadingPage() const { return loadingPage_; }
    QWidget* listPage() const { return listPage_; }

    void loadRecordings();

signals:
    // A row was clicked, or the first load chose the newest recording that can be played while
    // nothing was selected.
    void selectionChanged(const QString& folder);
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finishLoad(std::vector<RecordingItem> items);
    void select(const std::filesystem::path& folder);
    void rebuildRows();
    void buildMoreRows();
    void buildRowsNearView();
    void focusRow(const RecordingRow* from, int by);
    void updatePage();

    RecordingSources sources_;
    std::optional<std::filesystem::path> selected_;
    std::vector<RecordingItem> recordings_;
    bool isLoading_ = true;
    std::vector<RecordingRow*> rows_;
    QWidget* refresh_;
    QStackedWidget* pages_;
    QWidget* loadingPage_;
    QWidget* emptyPage_;
    QWidget* listPage_;
    QVBoxLayout* listLayout_;
};

}  // namespace vistrel::views
