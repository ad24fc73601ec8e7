// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// One of our SVG icons (assets/icons), drawn in one colour.
Image {
    property string name
    property real size: 24
    property color color: Theme.onSurface

    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: IconSource.url(name, color)
    fillMode: Image.PreserveAspectFit
}
