// Tooltips that carry text from files, devices or the system. Qt shows a
// tooltip as rich text when a tag stands before its first line break
// (Qt::mightBeRichText), and a tooltip has no text format of its own: such
// text goes as HTML that says it literally, its blanks and lines kept.
#pragma once

#include <QString>
#include <QTextDocument>
#include <QTextDocumentFragment>

inline QString Plain_Tip(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// What a tooltip says, for assistive technology and for tests.
inline QString Tip_Text(const QString &tip)
{
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}
