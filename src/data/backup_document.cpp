// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/backup_document.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/text.h"

#include <cstring>
#include <vector>

namespace {

[[noreturn]] void malformed()
{
    throw FormatError(QStringLiteral("bad_json"));
}

// Splits the text into its top-level members and hands every piece but the file texts to the
// JSON parser, which checks it whole; this scanner only checks the punctuation between them.
class Scanner
{
public:
    Scanner(const char *begin, const char *end) : _begin(begin), _p(begin), _end(end) { }

    BackupDocument read()
    {
        BackupDocument document;
        // The parser skips a byte order mark at the very start, and nowhere else.
        if (_end - _p >= 3 && std::memcmp(_p, "\xEF\xBB\xBF", 3) == 0)
            _p += 3;
        json::ObjectBuilder members;
        expect('{');
        if (!take('}')) {
            do {
                skipSpace();
                std::string key = parseKey();
                expect(':');
                skipSpace();
                // "files" holds its first place among the members, as in the parser's object.
                const bool isFiles = key == "files";
                const bool isTables = key == "tables";
                Json &value = members[std::move(key)];
                if (isTables) {
                    document.hasTables = _p != _end && *_p == '{';
                    document.tableSpans.clear();
                    if (document.hasTables) {
                        value = nullptr;
                        readTables(document);
                        continue;
                    }
                }
                if (isFiles) {
                    document.hasFiles = _p != _end && *_p == '{';
                    document.files.clear();
                    _fileOrder.clear();
                    if (document.hasFiles) {
                        value = nullptr;
                        readFiles(document);
                        continue;
                    }
                }
                value = parseValue(memberDepth);
            } while (take(','));
            expect('}');
        }
        skipSpace();
        if (_p != _end)
            malformed();
        document.members = members.take();
        if (document.hasFiles)
            document.members.erase("files");
        if (document.hasTables)
            document.members.erase("tables");
        for (const std::string &key : _fileOrder) {
            if (!document.files[key].isText) {
                document.firstNonText = key;
                break;
            }
        }
        return document;
    }

private:
    void skipSpace()
    {
        while (_p != _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r'))
            ++_p;
    }

    // Skips space, then takes c when it is next.
    bool take(char c)
    {
        skipSpace();
        if (_p == _end || *_p != c)
            return false;
        ++_p;
        return true;
    }

    void expect(char c)
    {
        if (!take(c))
            malformed();
    }

    // The end of the string that starts at p: past the first quote not escaped by an odd run
    // of backslashes.
    const char *stringEnd(const char *p) const
    {
        const char *q = p + 1;
        for (;;) {
            const auto *quote = static_cast<const char *>(std::memchr(q, '"', size_t(_end - q)));
            if (!quote)
                malformed();
            const char *run = quote;
            while (run > p + 1 && run[-1] == '\\')
                --run;
            if ((quote - run) % 2 == 0)
                return quote + 1;
            q = quote + 1;
        }
    }

    // The end of the value that starts at p, found by its brackets; the parser checks the rest.
    const char *valueEnd(const char *p) const
    {
        if (*p == '"')
            return stringEnd(p);
        if (*p == '{' || *p == '[') {
            int depth = 0;
            for (const char *q = p; q != _end;) {
                const char c = *q;
                if (c == '"') {
                    q = stringEnd(q);
                    continue;
                }
                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return q + 1;
                ++q;
            }
            malformed();
        }
        // A number or a literal, which the parser would not let start with anything else.
        if (!std::strchr("-0123456789tfn", *p))
            malformed();
        const char *q = p;
        while (q != _end && !std::strchr(",}] \t\n\r", *q))
            ++q;
        return q;
    }

    // The containers around a value: the document, then "files" too.
    static constexpr int memberDepth = 1;
    static constexpr int fileDepth = 2;

    static Json parseSpan(const char *begin, const char *end, int enclosingDepth)
    {
        return json::parse(QByteArray::fromRawData(begin, end - begin), enclosingDepth);
    }

    Json parseValue(int enclosingDepth)
    {
        if (_p == _end)
            malformed();
        const char *end = valueEnd(_p);
        Json value = parseSpan(_p, end, enclosingDepth);
        _p = end;
        return value;
    }

    std::string parseKey()
    {
        if (_p == _end || *_p != '"')
            malformed();
        return parseValue(0).get<std::string>();
    }

    // The containers around a table's value and around one of its rows.
    static constexpr int tableDepth = 2;

    // Checked whole by the parser, without building it; each table's place is kept.
    void readTables(BackupDocument &document)
    {
        const char *begin = _p;
        const char *end = valueEnd(_p);
        json::validate(QByteArray::fromRawData(begin, end - begin), memberDepth);
        forEachMember([&](std::string key) {
            const char *valueBegin = _p;
            _p = valueEnd(_p);
            document.tableSpans.insert_or_assign(std::move(key),
                                                 std::pair{valueBegin - _begin, qsizetype(_p - valueBegin)});
        });
    }

    // The object's members: each(key) finds the scanner at the member's value and leaves it
    // past it.
    void forEachMember(const std::function<void(std::string)> &each)
    {
        expect('{');
        if (take('}'))
            return;
        do {
            skipSpace();
            std::string key = parseKey();
            expect(':');
            skipSpace();
            each(std::move(key));
        } while (take(','));
        expect('}');
    }

public:
    // The elements of the array that is the whole text, each as its own text; the text was
    // checked by the parser already.
    void forEachElement(const std::function<void(const QByteArray &)> &each)
    {
        expect('[');
        if (take(']'))
            return;
        do {
            skipSpace();
            const char *begin = _p;
            _p = valueEnd(_p);
            each(QByteArray::fromRawData(begin, _p - begin));
        } while (take(','));
        expect(']');
    }

    static Json parseRow(const QByteArray &row) { return parseSpan(row.constData(), row.constData() + row.size(), tableDepth + 1); }
    static Json parseTable(const QByteArray &table) { return parseSpan(table.constData(), table.constData() + table.size(), tableDepth); }

private:
    void readFiles(BackupDocument &document)
    {
        document.files.clear();
        _fileOrder.clear();
        forEachMember([&](std::string key) {
            BackupDocument::File file;
            if (_p != _end && *_p == '"') {
                const char *end = stringEnd(_p);
                file.isText = true;
                // Base64 letters need no escapes: such a text is its own value. Anything else
                // takes the parser's way, which also refuses what is not JSON.
                file.bytes = text::fromBase64Strict(QByteArray::fromRawData(_p + 1, end - _p - 2));
                if (!file.bytes) {
                    const std::string value = parseSpan(_p, end, fileDepth).get<std::string>();
                    file.bytes = text::fromBase64Strict(
                        QByteArray::fromRawData(value.data(), qsizetype(value.size())));
                }
                _p = end;
            } else {
                parseValue(fileDepth);
            }
            if (document.files.insert_or_assign(key, std::move(file)).second)
                _fileOrder.push_back(std::move(key));
        });
    }

    const char *_begin;
    const char *_p;
    const char *_end;
    std::vector<std::string> _fileOrder; // first appearance, as the parser's object keeps them
};

} // namespace

BackupDocument BackupDocument::read(QByteArray text)
{
    BackupDocument document = Scanner(text.constData(), text.constData() + text.size()).read();
    if (document.hasTables)
        document.text = std::move(text);
    return document;
}

void BackupDocument::forEachRowText(const char *table, const std::function<void(const QByteArray &)> &each) const
{
    const auto found = tableSpans.find(table);
    if (found == tableSpans.end())
        return;
    const QByteArray value = QByteArray::fromRawData(text.constData() + found->second.first, found->second.second);
    if (!value.startsWith('[')) {
        Json holder = Json::object();
        holder[table] = Scanner::parseTable(value);
        json::reqArray(holder, table);
    }
    Scanner(value.constData(), value.constData() + value.size()).forEachElement(each);
}

void BackupDocument::forEachRow(const char *table, const std::function<void(Json &)> &each) const
{
    forEachRowText(table, [&](const QByteArray &text) {
        Json row = Scanner::parseRow(text);
        each(row);
    });
}
