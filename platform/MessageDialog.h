#pragma once

#include <QString>

#include <functional>

// The synchronous confirmation: a modal question with the buttons "はい" (the
// default) and "いいえ"; the answer is a modal result.
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// Whether a question can be asked at all: it needs a widget application, or an answerer.
bool SupportsMessageDialogService();

int MessageDialogSync(const QString &AMessage);

// Answers every question instead of a person while set; an empty function asks a person again.
using TMessageDialogAnswerer = std::function<int(const QString &AMessage)>;
void SetMessageDialogAnswerer(TMessageDialogAnswerer AAnswerer);
