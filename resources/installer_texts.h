// The installer's default texts, in UTF-8: the resource script puts the
// gadget's into the bare program's string table, and tovik-mkinstaller
// writes them for an add-on whose request brings none. Readable by both the
// resource compiler and C++; the strings are written as the characters they
// are, since the resource compiler would read a byte escape as a character
// of its own.
#pragma once

// String TOVIK_STRING_UNUSED: in the table and not used.
#define TOVIK_TEXT_UNUSED "ダミー"

// String TOVIK_STRING_PROMPT: the dialog's text before the installation.
#define TOVIK_TEXT_GADGET_PROMPT "ガジェットをインストールします。\nインストールボタンを押すと開始します。"
#define TOVIK_TEXT_SCREEN_SAVER_PROMPT \
  "スクリーンセーバーをインストールします。\nインストールボタンを押すと開始します。"

// String TOVIK_STRING_FOOTER: the one-line footer of the dialogs.
#define TOVIK_TEXT_GADGET_FOOTER "TOVIK ガジェット インストーラ"
#define TOVIK_TEXT_SCREEN_SAVER_FOOTER "TOVIK スクリーンセーバー インストーラ"
