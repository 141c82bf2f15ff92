#pragma once
// Fills a word index from stored objects in a worker that reports to the tab that started
// it: " Indexing block:  %v  out of:  %L1", updates after every 1 % of the blocks, timing,
// "Indexed %L1 Words" (the words the index stored). Cancel stops taking objects; the ones in
// progress are finished and the index keeps what it holds. The thread owns the index and
// releases it at the end of its run, which names the index's members.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/shell/ProgressThread.h"
#include "engine/storage/ObjectTableEntry.h"

class BrowserTab;
class Pod;
class ValuesFilter;
class VorletIndex;

class CreateIndexThread : public ProgressThread {
    Q_OBJECT
public:
    // rows: those with data. pod must outlive the thread; pod or index null: the run ends
    // at once without a report.
    CreateIndexThread(BrowserTab* owner, Pod* pod, std::vector<VorletRecord> rows, std::unique_ptr<VorletIndex> index,
                      std::unique_ptr<ValuesFilter> filter);
    ~CreateIndexThread() override;

    // Tests: a narrower block of file keys per worker.
    void SetKeyBlockWidth(uint32_t width) { keyWidth = width; }
    // Final once the thread has finished.
    int64_t WordsIndexed() const { return words; }

protected:
    void run() override;

private:
    Pod* pod;
    std::vector<VorletRecord> rows;
    std::unique_ptr<VorletIndex> index;
    std::unique_ptr<ValuesFilter> filter;
    uint32_t keyWidth;
    int64_t words = 0;
};

// The create-index command of a results list: asks for the index in CreateIndexDlg and
// starts a CreateIndexThread owned by owner over the rows with data; returns at once.
void CreateIndexForSelection(BrowserTab* owner, const std::vector<VorletRecord>& rows);
