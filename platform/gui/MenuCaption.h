#pragma once

#include <QString>

// Text as a menu shows it: a caption wider than a menu should grow loses its middle to
// an ellipsis, so that its start and its end (a task's date) stay. The text itself,
// and what is stored of it, stays whole.
QString MenuCaption(const QString &Text);
