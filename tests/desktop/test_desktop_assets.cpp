// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop/desktop_assets.h"
#include "test_registry.h"

#include <QDataStream>
#include <QFile>
#include <QImageReader>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks that the sounds and tray icons named by desktop_assets are built into the program in a
// usable format. One test opens each listed path and decodes icons as images, while for other
// files it reads the WAV header by hand. The other test fixes which icon goes with an unread
// total.
class TestDesktopAssets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QSoundEffect plays PCM WAV only; the tray needs both icons readable as images.
    void everyNamedAssetIsBuiltIn()
    {
        // The two lookups below keep an empty or shortened list from passing the loop unnoticed.
        const QStringList keys = desktop_assets::all();
        QVERIFY(keys.contains(u"sounds/notify_note.wav"_s));
        QVERIFY(keys.contains(u"tray/tray_unread.ico"_s));
        for (const QString &key : keys) {
            const QString path = desktop_assets::path(key);
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QByteArray bytes = file.readAll();
            if (key.endsWith(u".ico")) {
                QImageReader reader(path);
                const QImage image = reader.read();
                QVERIFY2(!image.isNull(), qPrintable(path + u": "_s + reader.errorString()));
                QVERIFY(image.width() >= 16);
                continue;
            }
            // The smallest PCM header takes 12 bytes for RIFF, 24 for the format chunk and 8 for
            // the data chunk's head, 44 in all, so a longer file has something after it. Bytes 4
            // to 7 hold a size and are skipped.
            QVERIFY2(bytes.size() > 44 && bytes.startsWith("RIFF") && bytes.mid(8, 8) == "WAVEfmt ", qPrintable(path));
            // The format fields start at byte 20, after the 12-byte RIFF head and the 8-byte chunk
            // head, and fill 2+2+4+4+2+2 = 16 bytes.
            QDataStream format(bytes.mid(20, 16));
            // QDataStream reads big-endian by default, while RIFF numbers are little-endian.
            format.setByteOrder(QDataStream::LittleEndian);
            quint16 encoding = 0;
            quint16 channels = 0;
            quint32 rate = 0;
            quint32 byteRate = 0;
            quint16 blockAlign = 0;
            quint16 bits = 0;
            format >> encoding >> channels >> rate >> byteRate >> blockAlign >> bits;
            // Encoding 1 is uncompressed PCM.
            QCOMPARE(encoding, quint16(1));
            QCOMPARE(channels, quint16(1));
            QCOMPARE(bits, quint16(16));
            QVERIFY(rate >= 8000);
        }
    }

    void trayIconForTheUnreadTotal()
    {
        // A negative total counts as nothing unread.
        QCOMPARE(desktop_assets::trayIcon(-1), u"tray/tray.ico"_s);
        QCOMPARE(desktop_assets::trayIcon(0), u"tray/tray.ico"_s);
        QCOMPARE(desktop_assets::trayIcon(1), u"tray/tray_unread.ico"_s);
    }
};

VARNEL_TEST(TestDesktopAssets)
#include "test_desktop_assets.moc"
