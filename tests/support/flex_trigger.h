#pragma once
// A flexible trigger for tests that need a trigger with a few fields and no property file: the class
// format and the property record are built as the loader leaves them (machine order, 32-bit
// addresses), int and list fields and a position. Every setter rebuilds them and points the trigger
// at the new record. The memory comes from the engine allocator, so addresses fit 32-bit words; it
// lives as long as the object. Main thread.

#include "source/ai_script/flexprop.h"
#include "source/ai_script/triggerobject.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace shooter_test {

class FlexTrigger {
public:
    explicit FlexTrigger(TriggerObject& trigger) : m_trigger(&trigger) { rebuild(); }
    FlexTrigger(const FlexTrigger&) = delete;
    FlexTrigger& operator=(const FlexTrigger&) = delete;

    FlexTrigger& SetInt(const std::string& name, int value) {
        m_ints[name] = value;
        rebuild();
        return *this;
    }
    // A field of any type code holding one word as stored (a string field's word is its address).
    FlexTrigger& SetTyped(const std::string& name, s32 type, u32 word) {
        m_typed[name] = {type, word};
        rebuild();
        return *this;
    }
    FlexTrigger& SetFloat(const std::string& name, float value) {
        u32 word;
        std::memcpy(&word, &value, 4);
        return SetTyped(name, FLEX_FLOAT, word);
    }
    // The trigger's child script: its class is named so, with a "TriggerClass" string field (empty:
    // the trigger runs no script of its own).
    FlexTrigger& SetChildScript(const std::string& name) {
        m_className = name;
        static const char kNoScript[] = "";
        return SetTyped("TriggerClass", FLEX_STRING, ptr32<const char>(kNoScript).word());
    }
    FlexTrigger& SetList(const std::string& name, const std::vector<u32>& values) {
        m_lists[name] = values;
        rebuild();
        return *this;
    }
    FlexTrigger& SetPosition(const CVector3& p) {
        m_matrix.SetPos(p);
        rebuild();
        return *this;
    }
    // The placement: rows right, front and up, and the position.
    FlexTrigger& SetMatrix(const CMatrix& m) {
        m_matrix = m;
        rebuild();
        return *this;
    }

private:
    void rebuild() {
        struct Field {
            s32 key, type;
            const std::vector<u32>* list;
            int value;
        };
        std::vector<Field> fields;
        for (const auto& [name, v] : m_ints) fields.push_back({FlexPropKey(name.c_str()), FLEX_INT, nullptr, v});
        for (const auto& [name, t] : m_typed)
            fields.push_back({FlexPropKey(name.c_str()), t.first, nullptr, static_cast<int>(t.second)});
        for (const auto& [name, l] : m_lists) fields.push_back({FlexPropKey(name.c_str()), FLEX_LIST, &l, 0});
        std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.key < b.key; });
        m_class.assign(4 + 3 * (fields.size() + 1), 0);
        m_record.assign(FLEXPROP_DATA_OFFSET / 4 + fields.size() + 1, 0);
        m_listWords.clear();
        for (const Field& f : fields)
            if (f.list) m_listWords.push_back(std::vector<u32>(1, static_cast<u32>(f.list->size())));
        auto* cls = reinterpret_cast<FlexPropClassFormat*>(m_class.data());
        cls->name = m_className.c_str();
        cls->size = static_cast<s32>(m_class.size() * 4);
        cls->numFields = static_cast<s32>(fields.size());
        auto* record = reinterpret_cast<FlexPropRecord*>(m_record.data());
        record->name = "test trigger";
        record->cls = cls;
        record->size = static_cast<s32>(m_record.size() * 4);
        const CVector3 right = m_matrix.GetRight(), front = m_matrix.GetFront(), up = m_matrix.GetUp();
        const CVector3 position = m_matrix.GetPos();
        record->right[0] = right.x, record->right[1] = right.y, record->right[2] = right.z;
        record->front[0] = front.x, record->front[1] = front.y, record->front[2] = front.z;
        record->up[0] = up.x, record->up[1] = up.y, record->up[2] = up.z;
        record->position[0] = position.x, record->position[1] = position.y, record->position[2] = position.z;
        size_t list = 0;
        for (size_t i = 0; i < fields.size(); i++) {
            cls->fields[i] = {fields[i].key, fields[i].type, static_cast<s32>(4 * i)};
            if (fields[i].list) {
                std::vector<u32>& words = m_listWords[list++];
                words.insert(words.end(), fields[i].list->begin(), fields[i].list->end());
                record->data[i] = ptr32<u32>(words.data()).word();
            } else {
                record->data[i] = static_cast<u32>(fields[i].value);
            }
        }
        m_trigger->m_uFlags |= TRIGGER_FLEXIBLE;
        m_trigger->m_pData = record;
    }

    TriggerObject* m_trigger;
    std::map<std::string, int> m_ints;
    std::map<std::string, std::vector<u32>> m_lists;
    std::map<std::string, std::pair<s32, u32>> m_typed;
    std::string m_className = "TestTrigger";
    CMatrix m_matrix = CMatrix::_Mat_Data;
    std::vector<u32> m_class, m_record;
    std::vector<std::vector<u32>> m_listWords;
};

} // namespace shooter_test
