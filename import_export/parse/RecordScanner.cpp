/*
 * Cuts an input into records at LF, CR or CRLF, with CSV line ends inside quoted text kept as part
 * of the record. Fill reads into buf_, where the bytes from scanStart_ to end_ are still
 * unscanned; ScanWindow turns them into spans in pending_, with refusals in errors_. NextRecord
 * hands the spans out one at a time as pointers into buf_, while NextBatch gives away the whole
 * buffer with its spans. A record cut off by the window's end stays unfinished, its progress held
 * in midRecord_, resume_ and inQuote_, and goes on after the next read.
 */
#include "import_export/parse/RecordScanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/platform/Env.h"

namespace {

// Reads by position with an offset of its own, so Rewind needs no file operation. A null file
// reads as empty input.
class FileSource : public ImportSource {
public:
    explicit FileSource(std::unique_ptr<Platform::File> file) : file_(std::move(file)) {}
    bool Read(char* out, size_t n, size_t* got, std::string* error) override {
        *got = 0;
        if (!file_) return true;
        if (!file_->ReadAt(offset_, out, n, got)) {
            *got = 0;
            // offset_ is left where it was, so a failed read skips no bytes.
            if (error) *error = file_->LastFailure().Message();
            return false;
        }
        offset_ += *got;
        return true;
    }
    void Rewind() override { offset_ = 0; }

private:
    std::unique_ptr<Platform::File> file_;
    uint64_t offset_ = 0;
};

class BytesSource : public ImportSource {
public:
    explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
    bool Read(char* out, size_t n, size_t* got, std::string*) override {
        // position_ stays within the size, so the subtraction cannot wrap. At the end take is 0,
        // which readers of a source treat as the end of input.
        size_t take = std::min(n, bytes_.size() - position_);
        std::memcpy(out, bytes_.data() + position_, take);
        position_ += take;
        *got = take;
        return true;
    }
    void Rewind() override { position_ = 0; }

private:
    std::string bytes_;
    size_t position_ = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::unique_ptr<ImportSource> ImportSource::FromFile(std::unique_ptr<Platform::File> file) {
    return std::make_unique<FileSource>(std::move(file));
}

std::unique_ptr<ImportSource> ImportSource::FromBytes(std::string bytes) {
    return std::make_unique<BytesSource>(std::move(bytes));
}

// Starts from the beginning whatever was read before. A short read is not taken for the end:
// reading goes on until a read gives 0 bytes. On failure *out is left empty, not partly filled.
bool ImportSource::ReadAll(std::string* out, std::string* error) {
    Rewind();
    out->clear();
    const size_t chunk = size_t(1) << 20;
    for (;;) {
        size_t at = out->size();
        // Grows by a full chunk to read in place, then cuts back to what arrived: with 1 MiB held
        // and 300 bytes read, the size goes to 2 MiB and back to 1 MiB + 300.
        out->resize(at + chunk);
        size_t got = 0;
        if (!Read(&(*out)[at], chunk, &got, error)) {
            out->clear();
            return false;
        }
        out->resize(at + got);
        if (got == 0) return true;
    }
}

RecordScanner::RecordScanner(std::unique_ptr<ImportSource> source, RecordSyntax syntax,
                             std::string delimiter)
    : source_(std::move(source)), syntax_(syntax), delimiter_(std::move(delimiter)) {
    // With an empty delimiter the comparison in OpensField would match at any position, and each
    // quote would open quoted text.
    if (delimiter_.empty()) delimiter_ = ",";
    ResetState();
}

RecordScanner::~RecordScanner() = default;

// The buffer keeps its memory; end_ = 0 alone makes its old bytes void. The quote state is not
// reset here because ScanQuoted sets it up when it starts a record with midRecord_ false.
void RecordScanner::ResetState() {
    end_ = 0;
    scanStart_ = 0;
    inputEnded_ = false;
    ioFailed_ = false;
    bomChecked_ = false;
    line_ = 1;
    pending_.clear();
    errors_.clear();
    nextPending_ = 0;
    midRecord_ = false;
    oversized_ = false;
    nextLf_ = nextCr_ = nextQuote_ = kNotSearched;
}

void RecordScanner::Rewind() {
    if (source_) source_->Rewind();
    ResetState();
}

// A miss is stored as end_, so callers can take the minimum of several searches without a special
// case. Stored places hold only for the present buffer content, so they go back to kNotSearched
// after a read or a handover.
size_t RecordScanner::Search(size_t* cache, size_t from, char c) const {
    const void* hit = std::memchr(buf_.data() + from, c, end_ - from);
    *cache = hit ? static_cast<size_t>(static_cast<const char*>(hit) - buf_.data()) : end_;
    return *cache;
}

// Makes room and reads more input. Bytes before scanStart_ are dropped only when no
// pending record refers to them.
bool RecordScanner::Fill(size_t want, ImportError* ioError) {
    // Once all spans are handed out they are forgotten, and the bytes behind them may be moved or
    // overwritten below. A pointer from NextRecord is therefore good only until the next call.
    if (nextPending_ >= pending_.size()) {
        pending_.clear();
        errors_.clear();
        nextPending_ = 0;
    }
    // A refused long record's bytes are never kept: only from where scanning resumes.
    size_t drop = midRecord_ && oversized_ ? resume_ : scanStart_;
    if (pending_.empty() && drop > 0) {
        if (midRecord_ && oversized_) {
            // Must come before the memmove: it notes whether a quote at the first kept byte would
            // open a field, which can no longer be read back once the bytes before it are gone.
            floorFieldStart_ = OpensField(resume_, scanStart_);
            dropped_ = true;
        }
        std::memmove(buf_.data(), buf_.data() + drop, end_ - drop);
        end_ -= drop;
        scanStart_ -= std::min(scanStart_, drop);
        if (midRecord_) {
            resume_ -= drop;
            // The opening quote of an oversized record may lie in the dropped bytes; 0 keeps the
            // place from wrapping. It is not needed then, since the refusal for length points at
            // the record's start.
            quoteOpen_ = quoteOpen_ >= drop ? quoteOpen_ - drop : 0;
        }
    }
    if (inputEnded_) return true;
    size_t chunk = std::max(want, size_t(64) << 10);
    size_t need = end_ + chunk + kPadding;
    if (buf_.size() < need) {
        // Doubling, but never past what the longest record needs: a refused record's
        // bytes are dropped as they are read.
        size_t ceiling = std::max(need, kMaxRecordBytes + kReadChunk + 2 * kPadding);
        // Reserving first puts the growth under this rule: a 4 MiB buffer that needs 5 MiB goes to
        // 8 MiB, unless the ceiling is lower.
        buf_.reserve(std::min(std::max(need, 2 * buf_.capacity()), ceiling));
        buf_.resize(need);
    }
    size_t got = 0;
    std::string reason;
    if (!source_ || !source_->Read(buf_.data() + end_, chunk, &got, &reason)) {
        if (source_) {
            ioFailed_ = true;
            inputEnded_ = true;
            if (ioError) {
                ioError->kind = ImportError::Kind::Io;
                ioError->reason = reason;
            }
            return false;
        }
        // Without a source the input counts as empty, not as failed.
        got = 0;
    }
    end_ += got;
    if (got == 0) inputEnded_ = true;
    // Zeroes the padding after the data, so that code reading a little past the last record stays
    // inside the buffer and meets no stale bytes.
    std::memset(buf_.data() + end_, 0, kPadding);
    nextLf_ = nextCr_ = nextQuote_ = kNotSearched;
    // A byte order mark can arrive split over two reads, so the decision waits for three bytes or
    // the end of input. The mark is skipped by moving scanStart_, and so is not part of the first
    // record.
    if (!bomChecked_ && (end_ - scanStart_ >= 3 || inputEnded_)) {
        bomChecked_ = true;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(buf_.data() + scanStart_);
        if (end_ - scanStart_ >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) scanStart_ += 3;
    }
    return true;
}

void RecordScanner::FinishRecord(RecordSpan* out, size_t start, size_t end, size_t next,
                                 uint64_t linesInside) {
    out->offset = start;
    out->length = static_cast<uint32_t>(end - start);
    out->line = line_;
    out->error = 0;
    line_ += linesInside + (next > end ? 1 : 0);
    scanStart_ = next;
    midRecord_ = false;
}

RecordScanner::Scan RecordScanner::ScanOne(RecordSpan* out) {
    const size_t r = scanStart_;
    if (midRecord_) return ScanQuoted(r, out);
    const char* base = buf_.data();
    size_t lf = Find(&nextLf_, r, '\n');
    size_t cr = Find(&nextCr_, r, '\r');
    size_t le = std::min(lf, cr);
    size_t quote = syntax_ == RecordSyntax::Csv ? Find(&nextQuote_, r, '"') : end_;
    // A line longer than the limit goes the same way even without a quote, as ScanQuoted can
    // refuse it and drop its bytes while looking for its end.
    if (quote < le || le - r > kMaxRecordBytes) return ScanQuoted(r, out);
    if (le == end_) {
        if (!inputEnded_) return Scan::NeedMore;
        // Input that ends with a line end gives no extra empty record.
        if (r == end_) return Scan::NeedMore;  // nothing left
        FinishRecord(out, r, end_, end_, 0);
        return Scan::Done;
    }
    size_t next = le + 1;
    if (base[le] == '\r') {
        // Taking a CR at the window's end as complete would turn the LF of a split CRLF into an
        // empty record of its own.
        if (le + 1 == end_ && !inputEnded_) return Scan::NeedMore;  // CR or CRLF?
        if (le + 1 < end_ && base[le + 1] == '\n') next = le + 2;
    }
    FinishRecord(out, r, le, next, 0);
    return Scan::Done;
}

// Whether a quote at pos opens quoted text: only blanks lie between it and the start of
// its field (the record's start or the end of a delimiter).
bool RecordScanner::OpensField(size_t pos, size_t r) const {
    const char* base = buf_.data();
    const size_t dlen = delimiter_.size();
    // When the delimiter is itself a blank, such as a tab, it must not be skipped as padding, or
    // the start of the field would be missed.
    const bool blankDelimiter = dlen == 1 && IsBlank(delimiter_[0]);
    const size_t floor = dropped_ ? 0 : r;
    size_t k = pos;
    while (k > floor && IsBlank(base[k - 1]) && !(blankDelimiter && base[k - 1] == delimiter_[0])) --k;
    if (k == floor) return dropped_ ? floorFieldStart_ : true;
    // In a, "b" the quote at 3 steps back over the blank to 2 and finds the comma before it, so it
    // opens quoted text. In a b"c the step back stops at once at b, and the quote is plain text.
    return k >= floor + dlen && std::memcmp(base + k - dlen, delimiter_.data(), dlen) == 0;
}

// The quote rules, resumable at a window's end. Between quotes only the next quote and
// the next line end are looked at (both found by memchr); a quote's place in its field
// is read back from the bytes before it.
RecordScanner::Scan RecordScanner::ScanQuoted(size_t r, RecordSpan* out) {
    const char* base = buf_.data();
    size_t i;
    if (midRecord_) {
        i = resume_;
    } else {
        i = r;
        midRecord_ = true;
        inQuote_ = false;
        linesInside_ = 0;
        quoteOpen_ = 0;
        oversized_ = false;
        dropped_ = false;
    }
    const bool csv = syntax_ == RecordSyntax::Csv;
    const uint64_t recordLine = line_;
    while (i < end_) {
        // Once set, the mark lasts to the end of the record. Scanning still follows the quote
        // rules, so line ends inside the quotes of a refused record do not start false records.
        if (!oversized_ && i - r > kMaxRecordBytes) oversized_ = true;
        size_t q = csv ? Find(&nextQuote_, i, '"') : end_;
        size_t le = std::min(Find(&nextLf_, i, '\n'), Find(&nextCr_, i, '\r'));
        if (inQuote_) {
            if (q < le) {
                if (q + 1 == end_ && !inputEnded_) {  // "" or the closing quote?
                    i = q;
                    break;
                }
                // A doubled quote is text and both are passed: in "a""b" the quotes at 2 and 3 are
                // skipped together, scanning goes on at 4 and the quote at 5 closes.
                if (q + 1 < end_ && base[q + 1] == '"') {
                    i = q + 2;
                } else {
                    inQuote_ = false;
                    i = q + 1;
                }
                continue;
            }
            if (le == end_) {
                i = end_;
                break;
            }
            // A line end inside quotes is text.
            if (base[le] == '\r') {
                if (le + 1 == end_ && !inputEnded_) {
                    i = le;
                    break;
                }
                i = le + 1 < end_ && base[le + 1] == '\n' ? le + 2 : le + 1;
            } else {
                i = le + 1;
            }
            ++linesInside_;
            continue;
        }
        if (q < le) {
            if (OpensField(q, r)) {
                inQuote_ = true;
                quoteOpen_ = q;
            }
            i = q + 1;
            continue;
        }
        if (le == end_) {
            i = end_;
            break;
        }
        size_t next = le + 1;
        if (base[le] == '\r') {
            if (le + 1 == end_ && !inputEnded_) {
                i = le;
                break;
            }
            if (le + 1 < end_ && base[le + 1] == '\n') next = le + 2;
        }
        bool refused = oversized_ || le - r > kMaxRecordBytes;
        FinishRecord(out, r, le, next, linesInside_);
        if (refused) {
            out->offset = r;
            out->length = 0;
            out->line = recordLine;
            ImportError e;
            e.kind = ImportError::Kind::Input;
            e.line = recordLine;
            e.column = 1;
            e.reason = "record longer than 16 MiB";
            errors_.push_back(std::move(e));
            // Span errors are places in errors_ counted from 1, as 0 means no error.
            out->error = static_cast<uint32_t>(errors_.size());
        }
        return Scan::Done;
    }
    if (i < end_ || !inputEnded_) {
        if (!oversized_ && i - r > kMaxRecordBytes) oversized_ = true;
        // i stands at the undecided byte, or at end_, so the next window takes up there without
        // scanning the record again from its start.
        resume_ = i;
        return Scan::NeedMore;
    }
    // The input ended inside the record.
    if (r == end_ && !oversized_) {
        midRecord_ = false;
        return Scan::NeedMore;
    }
    bool quoteOpen = inQuote_;
    size_t quoteAt = quoteOpen_;
    bool refused = oversized_ || end_ - r > kMaxRecordBytes;
    FinishRecord(out, r, end_, end_, linesInside_);
    if (refused || quoteOpen) {
        ImportError e;
        e.kind = ImportError::Kind::Input;
        if (refused) {
            e.line = recordLine;
            e.column = 1;
            e.reason = "record longer than 16 MiB";
            out->length = 0;
        } else {
            // Points at the opening quote, as the end of input would not show where the fault
            // began. The span keeps its length, unlike that of a record refused for length.
            SetRecordError(&e, ImportError::Kind::Input, base + r, quoteAt - r, recordLine,
                           "quote not closed at end of input");
        }
        out->line = recordLine;
        errors_.push_back(std::move(e));
        out->error = static_cast<uint32_t>(errors_.size());
    }
    return Scan::Done;
}

// Refuses records holding a NUL byte or invalid UTF-8, at the first faulty byte.
void RecordScanner::CheckBytes(size_t from, size_t to, size_t firstSpan) {
    const char* base = buf_.data();
    if (to <= from) return;
    if (std::memchr(base + from, 0, to - from) == nullptr && IsValidUtf8(base + from, to - from)) return;
    for (size_t k = firstSpan; k < pending_.size(); ++k) {
        RecordSpan& span = pending_[k];
        if (span.error != 0 || span.length == 0) continue;
        const char* p = base + span.offset;
        const void* nul = std::memchr(p, 0, span.length);
        size_t nulAt = nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : span.length;
        // Looks only at the bytes before the NUL, so the earlier fault is reported: a bad byte at
        // 3 and a NUL at 7 give "invalid UTF-8" at 3.
        size_t bad = FindInvalidUtf8(p, nulAt);
        if (bad == span.length) continue;
        ImportError e;
        SetRecordError(&e, ImportError::Kind::Input, p, bad, span.line,
                       bad == nulAt && nul ? "NUL byte" : "invalid UTF-8");
        errors_.push_back(std::move(e));
        span.error = static_cast<uint32_t>(errors_.size());
    }
}

// Lines without a quote, up to the next quote: one memchr for LF each, CRs found once
// per window. The rest (quotes, line ends at the window's end, long records) goes
// through ScanOne.
void RecordScanner::ScanPlainLines() {
    const char* base = buf_.data();
    size_t r = scanStart_;
    // The loop stops at the next quote, so only a CR can be passed inside it.
    const size_t quote = syntax_ == RecordSyntax::Csv ? Find(&nextQuote_, r, '"') : end_;
    size_t cr = Find(&nextCr_, r, '\r');
    for (;;) {
        if (cr < r) cr = Find(&nextCr_, r, '\r');
        // The LF search stops at the next CR or quote, so a hit is sure to be the line's end. For
        // a, LF, b, LF, "c" the quote is at 4: two lines are taken, then the search range is empty
        // and the loop leaves the third to ScanOne.
        const size_t limit = std::min(cr, quote);
        const void* hit = std::memchr(base + r, '\n', limit - r);
        size_t le;
        size_t next;
        if (hit != nullptr) {
            le = static_cast<size_t>(static_cast<const char*>(hit) - base);
            next = le + 1;
        } else if (cr < quote && cr + 1 < end_) {
            le = cr;
            next = base[cr + 1] == '\n' ? cr + 2 : cr + 1;
        } else {
            break;
        }
        if (le - r > kMaxRecordBytes) break;
        RecordSpan span;
        span.offset = r;
        span.length = static_cast<uint32_t>(le - r);
        span.line = line_++;
        pending_.push_back(span);
        r = next;
    }
    scanStart_ = r;
}

void RecordScanner::ScanWindow() {
    if (!bomChecked_) return;  // the first three bytes decide where the first record starts
    size_t from = scanStart_;
    size_t firstSpan = pending_.size();
    RecordSpan span;
    // The two take turns: plain lines up to a quote, then one record by the full rules, until
    // ScanOne needs more input. An unfinished record must go straight to ScanOne, as the plain
    // scan knows nothing of open quotes.
    for (;;) {
        if (!midRecord_) ScanPlainLines();
        if (ScanOne(&span) != Scan::Done) break;
        pending_.push_back(span);
    }
    CheckBytes(from, scanStart_, firstSpan);
}

// A failed read is reported once as IoError, and later calls give End until Rewind. A refused
// record also sets the pointer, length and line, and the next call goes on after it.
RecordScanner::Status RecordScanner::NextRecord(const char** record, size_t* length, uint64_t* line,
                                                ImportError* error) {
    if (error) error->Clear();
    while (nextPending_ >= pending_.size()) {
        if (ioFailed_) return Status::End;
        if (inputEnded_ && scanStart_ >= end_ && !midRecord_) return Status::End;
        // Taken before Fill, which may itself find the end. If the input had already ended and
        // this scan gave nothing, no further pass can, and the loop must stop.
        bool ended = inputEnded_;
        if (!Fill(kReadChunk, error)) return Status::IoError;
        ScanWindow();
        if (ended && nextPending_ >= pending_.size()) return Status::End;
    }
    const RecordSpan& span = pending_[nextPending_++];
    *record = buf_.data() + span.offset;
    *length = span.length;
    *line = span.line;
    if (span.error != 0) {
        if (error) *error = errors_[span.error - 1];
        return Status::Refused;
    }
    return Status::Record;
}

// Gives records with offsets into batch->bytes, so a batch does not depend on the scanner's
// buffer. Passing the same batch again lets its memory be reused.
bool RecordScanner::NextBatch(RecordBatch* batch, size_t targetBytes, ImportError* ioError) {
    batch->records.clear();
    batch->errors.clear();
    // Records not yet handed out one at a time go first.
    if (nextPending_ < pending_.size()) {
        batch->bytes.clear();
        for (size_t k = nextPending_; k < pending_.size(); ++k) {
            RecordSpan span = pending_[k];
            size_t at = batch->bytes.size();
            batch->bytes.insert(batch->bytes.end(), buf_.data() + span.offset,
                                buf_.data() + span.offset + span.length);
            span.offset = at;
            if (span.error != 0) {
                batch->errors.push_back(errors_[span.error - 1]);
                // Renumbered for the batch: if the first of two errors was already handed out by
                // NextRecord, the second becomes number 1 here.
                span.error = static_cast<uint32_t>(batch->errors.size());
            }
            batch->records.push_back(span);
        }
        batch->bytes.resize(batch->bytes.size() + kPadding, 0);
        nextPending_ = pending_.size();
        return true;
    }
    for (;;) {
        if (ioFailed_) return false;
        // One read may bring less than asked, so reading repeats until targetBytes are waiting or
        // the input ends.
        while (!inputEnded_ && end_ - scanStart_ < targetBytes) {
            if (!Fill(targetBytes - (end_ - scanStart_), ioError)) return false;
        }
        ScanWindow();
        if (!pending_.empty()) break;
        if (inputEnded_) return false;
        // One record is longer than the window.
        if (!Fill(kReadChunk, ioError)) return false;
    }
    // Hand over the whole buffer; the unfinished record moves to the batch's old one.
    std::vector<char> next = std::move(batch->bytes);
    size_t tail = end_ - scanStart_;
    // Room for the unfinished record, the next target and the padding; a larger old buffer keeps
    // its size.
    size_t size = std::max(tail + targetBytes + kPadding, next.size());
    next.resize(size);
    std::memcpy(next.data(), buf_.data() + scanStart_, tail);
    // The spans' offsets stay right because the buffer itself changes hands and no record is
    // copied. The tail must be copied out before this swap.
    batch->bytes.swap(buf_);
    buf_.swap(next);
    batch->records.swap(pending_);
    batch->errors.swap(errors_);
    pending_.clear();
    errors_.clear();
    nextPending_ = 0;
    if (midRecord_) {
        // Places within the unfinished record move with it to the start of the new buffer: with
        // scanStart_ at 1000, a resume_ of 1200 becomes 200.
        resume_ -= scanStart_;
        quoteOpen_ = quoteOpen_ >= scanStart_ ? quoteOpen_ - scanStart_ : 0;
    }
    end_ = tail;
    scanStart_ = 0;
    std::memset(buf_.data() + end_, 0, kPadding);
    nextLf_ = nextCr_ = nextQuote_ = kNotSearched;
    return true;
}
