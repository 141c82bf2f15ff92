/*
 * Rewrites text through a chain of match-and-replace rows. SetMatch compiles one pattern for two
 * engines, and Apply hands the text to QRegularExpression or std::regex. Both paths copy the
 * stretches between matches and send the matches through ExpandReplacement, so one replacement
 * syntax serves both. ApplyRows feeds a row's output to the next row. A row that finds no match,
 * or whose engine throws, hands back the text it was given.
 */
#include "ui/transformations/selected_values/RegexRow.h"

#include <regex>
#include <string>

#include "engine/values/BoundedPattern.h"

namespace {

enum class CaseMode { Keep, Upper, Lower };

// Appends piece under the case escapes in force; a pending one-character escape takes the
// first character of the first piece that has one.
void AppendCased(QString& out, const QString& piece, CaseMode mode, CaseMode& once) {
    if (piece.isEmpty()) return;
    QString cased = mode == CaseMode::Upper ? piece.toUpper() : mode == CaseMode::Lower ? piece.toLower() : piece;
    if (once != CaseMode::Keep) {
        const QString first = cased.left(1);
        cased.replace(0, 1, once == CaseMode::Upper ? first.toUpper() : first.toLower());
        once = CaseMode::Keep;
    }
    out += cased;
}

// Cut at most limit bytes of a UTF-8 text, never inside a character.
size_t Utf8Cut(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[cut] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back: "aé" is 61 C3 A9, and a limit of 2 moves from A9
    // to C3 and keeps "a".
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

QString ExpandReplacement(const QString& pattern, const std::vector<QString>& groups, const QString& before,
                          const QString& after) {
    QString out;
    CaseMode mode = CaseMode::Keep, once = CaseMode::Keep;
    const int n = pattern.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        const QChar next = i + 1 < n ? pattern[i + 1] : QChar();
        // A backslash before another character is literal and does not escape it: "\$1" gives a
        // backslash followed by group 1. A later "\U" or "\L" replaces the mode in force; they do
        // not nest.
        if (c == QLatin1Char('\\') && QStringLiteral("ULEul").contains(next) && !next.isNull()) {
            switch (next.toLatin1()) {
                case 'U': mode = CaseMode::Upper; break;
                case 'L': mode = CaseMode::Lower; break;
                case 'E': mode = CaseMode::Keep; break;
                case 'u': once = CaseMode::Upper; break;
                case 'l': once = CaseMode::Lower; break;
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('$') && !next.isNull()) {
            if (next == QLatin1Char('$')) {
                AppendCased(out, QStringLiteral("$"), mode, once);
                ++i;
                continue;
            }
            if (next == QLatin1Char('&') || next == QLatin1Char('`') || next == QLatin1Char('\'')) {
                AppendCased(out, next == QLatin1Char('&') ? groups[0] : next == QLatin1Char('`') ? before : after, mode,
                            once);
                ++i;
                continue;
            }
            if (next.isDigit()) {
                // Two digits when that group exists, else one (ECMAScript's reading).
                int group = next.digitValue();
                int used = 1;
                if (i + 2 < n && pattern[i + 2].isDigit()) {
                    const int two = group * 10 + pattern[i + 2].digitValue();
                    // groups also holds the whole match, so two groups make a size of 3: "$12" is
                    // then refused as 12 and becomes group 1 followed by a literal 2.
                    if (two > 0 && two < static_cast<int>(groups.size())) group = two, used = 2;
                }
                // Group 0 and unknown groups fall through: the dollar is appended as itself and
                // the digits follow as ordinary characters.
                if (group > 0 && group < static_cast<int>(groups.size())) {
                    AppendCased(out, groups[static_cast<size_t>(group)], mode, once);
                    i += used;
                    continue;
                }
            }
        }
        AppendCased(out, QString(c), mode, once);
    }
    return out;
}

// Defaulted here because the unique_ptr member needs a complete BoundedPattern to delete it, and
// the header only forward-declares that type.
RegexRow::RegexRow() = default;
RegexRow::~RegexRow() = default;
RegexRow::RegexRow(RegexRow&&) noexcept = default;
RegexRow& RegexRow::operator=(RegexRow&&) noexcept = default;

void RegexRow::SetMatch(const QString& pattern) {
    matchText_ = pattern;
    qt_ = QRegularExpression(pattern);
    standard_ = CompileBoundedPattern(pattern.toStdString());
}

void RegexRow::SetReplacement(const QString& replacement) { replacement_ = replacement; }

QString RegexRow::Apply(const QString& text, RegexEngine engine) const {
    // An empty expression would match at every position and insert the replacement there, so such
    // a row passes the text through.
    if (matchText_.isEmpty()) return text;
    return engine == RegexEngine::Qt ? ApplyQt(text) : ApplyStandard(text);
}

// Spares copying the surrounding text for each match. It searches the raw pattern, so "$$`" counts
// too, which costs copies but does not change the result.
bool RegexRow::NeedsSides() const {
    return replacement_.contains(QLatin1String("$`")) || replacement_.contains(QLatin1String("$'"));
}

QString RegexRow::ApplyQt(const QString& text) const {
    if (!qt_.isValid()) return text;
    QString out;
    int done = 0;
    QRegularExpressionMatchIterator it = qt_.globalMatch(text);
    bool any = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        std::vector<QString> groups;
        for (int g = 0; g <= qt_.captureCount(); ++g) groups.push_back(match.captured(g));
        out += text.midRef(done, match.capturedStart() - done);
        const bool sides = NeedsSides();
        out += ExpandReplacement(replacement_, groups, sides ? text.left(match.capturedStart()) : QString(),
                                 sides ? text.mid(match.capturedEnd()) : QString());
        done = match.capturedEnd();
        any = true;
    }
    if (!any) return text;
    out += text.midRef(done);
    return out;
}

QString RegexRow::ApplyStandard(const QString& text) const {
    if (!standard_) return text;
    const std::string subject = text.toStdString();
    // The search stops at this length. What lies beyond is appended unchanged, and "$'" still
    // includes it, since both run to subject.cend().
    const size_t length = Utf8Cut(subject, standard_->subjectLimit);
    auto flags = std::regex_constants::match_default;
    if (length < subject.size()) flags |= std::regex_constants::match_not_eol;  // the cut is not the end
    const auto begin = subject.cbegin(), end = subject.cbegin() + static_cast<std::ptrdiff_t>(length);
    std::string out;
    bool any = false;
    try {
        // match_continuous allows a match only at begin, so this is a single attempt; when it
        // fails, the iterator below is not started.
        if (!std::regex_search(begin, end, standard_->anywhere, flags | std::regex_constants::match_continuous)) {
            return text;
        }
        auto done = begin;
        for (std::sregex_iterator it(begin, end, standard_->expression, flags), last; it != last; ++it) {
            const std::smatch& match = *it;
            std::vector<QString> groups;
            for (size_t g = 0; g < match.size(); ++g) {
                groups.push_back(match[g].matched ? QString::fromStdString(match[g].str()) : QString());
            }
            out.append(done, match[0].first);
            const bool sides = NeedsSides();
            const QString before = sides ? QString::fromStdString(std::string(subject.cbegin(), match[0].first)) : QString();
            const QString after = sides ? QString::fromStdString(std::string(match[0].second, subject.cend())) : QString();
            out += ExpandReplacement(replacement_, groups, before, after).toStdString();
            done = match[0].second;
            any = true;
        }
        if (!any) return text;
        out.append(done, subject.cend());
    } catch (const std::exception&) {
        // out may already hold earlier replacements; returning text drops them, so a throw midway
        // leaves no partly replaced result.
        return text;  // the engine gave up: no match
    }
    return QString::fromStdString(out);
}

// A count beyond the last row is cut to rows.size(). With rows a to b and b to c, "a" becomes "c"
// for count 2 and "b" for count 1.
QString ApplyRows(const std::vector<RegexRow>& rows, size_t count, const QString& text, RegexEngine engine) {
    QString out = text;
    for (size_t i = 0; i < count && i < rows.size(); ++i) out = rows[i].Apply(out, engine);
    return out;
}
