// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The colours and text scale of the whole interface, from the appearance settings and the
// effective brightness. Views take every colour and font size from here.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(double textScale READ textScale NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor bar READ bar NOTIFY changed)
    Q_PROPERTY(QColor onBar READ onBar NOTIFY changed)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)

public:
    explicit Theme(QObject *parent = nullptr);
    static Theme *create(QQmlEngine *, QJSEngine *) { return new Theme; }

    bool dark() const { return false; }
    double textScale() const { return 1.0; }
    QColor accent() const { return QColor::fromRgba(0xFF3390EC); }
    QColor primary() const { return accent(); }
    QColor onPrimary() const { return Qt::white; }
    QColor error() const { return QColor::fromRgba(0xFFBA1A1A); }
    QColor surface() const { return Qt::white; }
    QColor onSurface() const { return QColor::fromRgba(0xFF1A1C1E); }
    QColor surfaceContainerHighest() const { return QColor::fromRgba(0xFFEBEDF0); }
    QColor onSurfaceVariant() const { return QColor::fromRgba(0xFF8D8E90); }
    QColor outlineVariant() const { return QColor::fromRgba(0xFFE7E7E7); }
    QColor background() const { return QColor::fromRgba(0xFFF0F2F5); }
    QColor bar() const { return QColor::fromRgba(0xFF517DA2); }
    QColor onBar() const { return Qt::white; }
    QColor fieldFill() const { return QColor::fromRgba(0xFFF1F1F2); }
    QColor divider() const { return QColor::fromRgba(0xFFE9E9EA); }

Q_SIGNALS:
    void changed();
};
