// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "crypto/attachment_cipher.h"
#include "async_test.h"
#include "test_registry.h"

#include <QTest>

namespace {

const QString zeroKeyField = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
const QString zeroNonceField = QStringLiteral("AAAAAAAAAAAAAAAA");
const QByteArray helloSealed = QByteArray::fromHex("a6c22c51228b908f7f62ffcea6a92fabef39bf4d93");

} // namespace

class TestAttachmentCipher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownVector()
    {
        QCOMPARE(QCoro::waitFor(AttachmentCipher::decrypt(helloSealed, zeroKeyField, zeroNonceField)),
                 QByteArray("hello"));
    }

    void refusesBadInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<QString>("nonceField");
        QTest::addColumn<QString>("cause");
        QTest::newRow("15 bytes") << QByteArray(15, 'x') << zeroKeyField << zeroNonceField << QStringLiteral("short");
        QTest::newRow("16-byte key") << helloSealed << QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==") << zeroNonceField
                                     << QStringLiteral("bad key or nonce");
        QTest::newRow("8-byte nonce") << helloSealed << zeroKeyField << QStringLiteral("AAAAAAAAAAA=")
                                      << QStringLiteral("bad key or nonce");
        QTest::newRow("nonce not base64") << helloSealed << zeroKeyField << QStringLiteral("AAAA AAAAAAAAAAA")
                                          << QStringLiteral("bad key or nonce");
        QByteArray flipped = helloSealed;
        flipped[2] = char(flipped[2] ^ 1);
        QTest::newRow("flipped byte") << flipped << zeroKeyField << zeroNonceField
                                      << QStringLiteral("authentication_failed");
    }
    void refusesBadInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, keyField);
        QFETCH(QString, nonceField);
        QFETCH(QString, cause);
        QCOMPARE(outcomeOf(AttachmentCipher::decrypt(bytes, keyField, nonceField)),
                 QStringLiteral("DecryptionException(") + cause + u')');
    }
};

VARNEL_TEST(TestAttachmentCipher)
#include "test_attachment_cipher.moc"
