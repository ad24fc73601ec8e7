// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The chat settings page: text size with a live preview, theme, accent, wallpaper, bubble
// radius and Enter to send. Every control shows the settings and asks the state to change them.
SettingsPage {
    id: page
    objectName: "chatSettingsPage"
    title: Tr.t("chat_settings")

    AppearanceState {
        id: appearance
        dark: Theme.dark
    }

    component Caption: Text {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 8
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.onSurfaceVariant
        font.pixelSize: 14 * Theme.textScale
    }
    component ThemeRow: SettingsRow {
        id: themeRow
        property string mode
        objectName: "themeRow_" + mode
        tappable: true
        onTapped: appearance.setTheme(mode)
        RadioButton {
            objectName: "themeRadio_" + themeRow.mode
            checkable: false
            checked: appearance.theme === themeRow.mode
            focusPolicy: Qt.NoFocus
            onClicked: appearance.setTheme(themeRow.mode)
        }
    }

    SettingsSection {
        objectName: "textSizeSection"
        title: Tr.t("text_size")

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 12
            Text {
                text: "A"
                color: Theme.onSurface
                font.pixelSize: 13
            }
            Slider {
                id: textScaleSlider
                objectName: "textScaleSlider"
                Layout.fillWidth: true
                from: 0.8
                to: 1.6
                stepSize: 0.1
                snapMode: Slider.SnapAlways
                value: appearance.textScale
                onMoved: {
                    appearance.setTextScale(value)
                    value = Qt.binding(() => appearance.textScale)
                }
                ToolTip {
                    parent: textScaleSlider.handle
                    visible: textScaleSlider.pressed
                    text: Math.round(textScaleSlider.value * 100) + "%"
                }
            }
            Text {
                text: "A"
                color: Theme.onSurface
                font.pixelSize: 22
            }
        }
        SettingsChatPreview {
            Layout.fillWidth: true
            Layout.preferredHeight: 170
        }
    }

    SettingsSection {
        objectName: "themeSection"
        title: Tr.t("theme")
        ThemeRow { mode: "system"; title: Tr.t("theme_system") }
        ThemeRow { mode: "light"; title: Tr.t("theme_light") }
        ThemeRow { mode: "dark"; title: Tr.t("theme_dark") }
    }

    SettingsSection {
        objectName: "appearanceSection"
        title: Tr.t("appearance")

        Caption { text: Tr.t("accent_color") }
        ListView {
            objectName: "accentList"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            orientation: ListView.Horizontal
            leftMargin: 16
            rightMargin: 16
            spacing: 8
            clip: true
            model: appearance.accents
            delegate: SettingsChatColorDot {
                required property var modelData
                required property int index
                objectName: "accentDot_" + index
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                color: modelData.color
                selected: modelData.selected
                onTapped: appearance.chooseAccent(index)
            }
        }

        Caption { text: Tr.t("wallpaper") }
        ListView {
            objectName: "wallpaperList"
            Layout.fillWidth: true
            Layout.preferredHeight: 112
            orientation: ListView.Horizontal
            leftMargin: 16
            rightMargin: 16
            topMargin: 6
            spacing: 10
            clip: true
            model: appearance.wallpapers
            delegate: SettingsChatWallpaperTile {
                required property var modelData
                objectName: "wallpaperTile_" + modelData.name
                colors: modelData.custom ? [Theme.surfaceContainerHighest] : modelData.colors
                label: Tr.t(modelData.label)
                selected: modelData.selected
                file: modelData.file
                fileExists: modelData.fileExists
                iconName: modelData.custom ? "add_photo" : ""
                onTapped: {
                    if (modelData.custom)
                        appearance.pickWallpaperFile()
                    else
                        appearance.chooseWallpaper(modelData.name)
                }
            }
        }

        Caption { text: Tr.t("bubble_radius") }
        SettingsSlider {
            objectName: "bubbleRadiusRow"
            from: 4
            to: 22
            stepSize: 2
            value: appearance.bubbleRadius
            valueText: Math.round(appearance.bubbleRadius).toString()
            onMoved: (v) => appearance.setBubbleRadius(v)
        }
    }

    SettingsSection {
        objectName: "inputSection"
        title: Tr.t("input")
        SettingsRow {
            objectName: "enterToSendRow"
            title: Tr.t("enter_to_send")
            subtitle: Tr.t("enter_to_send_desc")
            tappable: true
            onTapped: appearance.setEnterToSend(!appearance.enterToSend)
            // Follows the setting only: a click asks the state, which may refuse.
            Switch {
                objectName: "enterToSendSwitch"
                checkable: false
                checked: appearance.enterToSend
                focusPolicy: Qt.NoFocus
                onClicked: appearance.setEnterToSend(!appearance.enterToSend)
            }
        }
    }
}
