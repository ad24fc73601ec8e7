// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// One part the distributed program contains, with the licence it comes under.
struct BundledLicense
{
    QString name;
    QString license;
};

// The program first, then the libraries it is built with.
const QList<BundledLicense> &bundledLicenses();
