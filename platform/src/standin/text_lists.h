// Lists of texts between the forms in which callers pass them and the store keeps them.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include <qorv/strings.h>

namespace standin {

/// None for NULL.
inline std::vector<std::string> textsOf(const BRIKSZLIST* list) {
    return list ? std::vector<std::string>(list->pszItem, list->pszItem + list->nItem) : std::vector<std::string>();
}

inline std::vector<std::string> textsOf(const Json::Value& array) {
    std::vector<std::string> texts;
    for (const Json::Value& text : array) {
        texts.push_back(text.asString());
    }
    return texts;
}

inline Json::Value arrayOf(const BRIKSZLIST* list) {
    Json::Value array(Json::arrayValue);
    for (const std::string& text : textsOf(list)) {
        array.append(text);
    }
    return array;
}

}  // namespace standin
