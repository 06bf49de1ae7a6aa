#pragma once
// A small host for running script classes outside a level, for tests, fuzz targets and benchmarks:
// an in-memory archive installed as the class reader's loader, the scripting system started (the
// machine, events, messages, script objects and timers), script objects made with `CreateBSObject`,
// frames of the script update, and a bif table whose rows call host functions, or the engine's
// built-in of the row's name when the host gives none. Rows 0 and 1 are the recording built-ins of
// recorder classes (class_builder.h): every call of them is kept in `deliveries`. The host's
// functions are also offered to the level binding (`BSBifSetHostLookup`), so a level's bif file that
// names them binds them too. One host at a time; it shuts the scripting system down (destroying every script
// object) and forgets what it loaded when destroyed. Main thread.

#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsutil.h"
#include "tools/script/bif_writer.h"
#include "tools/script/class_builder.h"
#include "tools/script/memory_archive.h"

#include <map>
#include <string>
#include <vector>

namespace tools::script {

class ScriptHost {
public:
    // `nodes`: message nodes and registrations (in place of the level's count).
    explicit ScriptHost(int nodes = 4000);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    MemoryArchive archive;
    // The rows the host's classes call; builders add theirs to it.
    BifTable bifs;

    // Writes the class into the archive and reads it (its base classes must be in the archive); the
    // rows the class added to `bifs` are bound. Load a name once: loading it again replaces the files
    // the class already read lives in.
    BSClass_struct* load(const ClassModel& model);
    // load(recorder_class(name, machines, bifs, classId)).
    BSClass_struct* load_recorder(const std::string& name, const std::vector<RecorderMachine>& machines,
                                  uint32_t classId = 0);
    BSClass_struct* load_simple_recorder(const std::string& name, const std::vector<uint16_t>& events);
    // A script object of a loaded class (CreateBSObject): its threads are created and their entry
    // code has run. Null when creation fails.
    BSObject* create(const std::string& className, TriggerObject* trigger = nullptr,
                     BSGO_Basic* gameObject = nullptr);
    // create, then event 41 raised immediately: the object has started.
    BSObject* start(const std::string& className, TriggerObject* trigger = nullptr,
                    BSGO_Basic* gameObject = nullptr);
    void destroy(BSObject* object); // DestroyBSObject
    // One frame of the script update (BSUtilUpdate).
    void tick(float ticks = 1.0f);

    static BSMachineThread_struct* thread(const BSObject* object, int machine);
    static s32* globals(const BSObject* object, int machine);

    // Makes `table` the host's rows (the recording row stays row 0 when the table has one), each
    // bound to the function of its name (rows without one get the engine's built-in of that name,
    // or no function).
    void bind(const BifTable& table, const std::map<std::string, BSBuiltInFunction>& functions);
    // Adds (or rebinds) a row of `bifs` bound to `function`; its row index.
    uint16_t builtin(const std::string& name, int16_t pop, int16_t args, BSBuiltInFunction function);

    // One call of a recording built-in.
    struct Delivery {
        BSObject* object;
        int thread;     // machine index
        uint16_t event; // the event, or the message id
        uint32_t data;
        uint32_t sender;
        uint16_t state;        // the state whose handler recorded
        uint16_t currentState; // the thread's state at the time
        bool message = false;  // a message handler recorded
        uint32_t proxy = 0;    // messages: frame words 2 and 3
        uint32_t trigger = 0;
        bool operator==(const Delivery&) const = default;
    };
    std::vector<Delivery> deliveries;
    // The events recorded, in order (for short comparisons).
    std::vector<uint16_t> events() const;

private:
    void rebind();
    static BSBuiltInFunction lookup(u32 crc);
    static void record(s32** top, void*);
    static void record_message(s32** top, void*);

    std::map<std::string, BSBuiltInFunction> m_functions;
    std::vector<BuiltInFunctionStruct> m_rows;
    int m_savedNodes;
};

} // namespace tools::script
