// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/backup_document.h"

#include "core/errors.h"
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
    Scanner(const char *begin, const char *end) : _p(begin), _end(end) { }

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
                Json &value = members[std::move(key)];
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

    void readFiles(BackupDocument &document)
    {
        document.files.clear();
        _fileOrder.clear();
        expect('{');
        if (take('}'))
            return;
        do {
            skipSpace();
            std::string key = parseKey();
            expect(':');
            skipSpace();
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
        } while (take(','));
        expect('}');
    }

    const char *_p;
    const char *_end;
    std::vector<std::string> _fileOrder; // first appearance, as the parser's object keeps them
};

} // namespace

BackupDocument BackupDocument::read(const QByteArray &text)
{
    return Scanner(text.constData(), text.constData() + text.size()).read();
}
