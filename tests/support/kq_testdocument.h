#ifndef KQ_TESTDOCUMENT_H
#define KQ_TESTDOCUMENT_H

// Text documents of plain lines for the tests of the script tools.

#include <string>
#include <vector>

#include "kq_texteditor.h"

// A new document holding the lines, in colour 0 without pictures.
inline kq_twbtexteditor *kq_testdocument_new(const std::vector<std::string> &lines)
{
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    for (const std::string &l : lines)
        kq_winbox_texteditorinsertline(doc, l.c_str(), 0, -1, -1);
    return doc;
}

// The document's lines, "<null>" for a line without text.
inline std::vector<std::string> kq_testdocument_lines(kq_twbtexteditor *doc)
{
    std::vector<std::string> r;
    for (int i = 0; i < kq_winbox_texteditorgetnbline(doc); i++) {
        char *t = nullptr;
        kq_winbox_texteditorgetline(doc, &t, nullptr, nullptr, i);
        r.push_back(t != nullptr ? t : "<null>");
    }
    return r;
}

#endif
