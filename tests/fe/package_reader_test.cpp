// The package reader with packages written by tools/fng: a round trip of every kind, tag, script
// and response, the small cases of the format, libraries, and the refused files.

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felistbox.h"
#include "source/FEEngine/fepackagereader.h"
#include "tests/support/fe_builders.h"
#include "tests/support/fe_test_host.h"
#include "tools/fng/fng_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fe_reader_test {

namespace fng = tools::fng;

// Items of the front end's pools in use: scripts, keys, response lists and data blocks.
long PooledItemsInUse() {
    long n = 0;
    // The second parameter is always passed as null and never dereferenced. It only carries the
    // block type, which the list nodes do not reveal and the cast needs.
    const auto blocks = [&n](const FEMinList& list, auto* block) {
        using Block = std::remove_pointer_t<decltype(block)>;
        for (FEMinNode* b = list.head; b; b = b->next)
            n += static_cast<Block*>(b)->GetUsedCount();
    };
    blocks(FEScript::NodePool, static_cast<FEPoolNode<FEScript, 32>*>(nullptr));
    blocks(FEKeyNode::NodePool, static_cast<FEPoolNode<FEKeyNode, 256>*>(nullptr));
    blocks(FEMessageResponse::NodePool, static_cast<FEPoolNode<FEMessageResponse, 64>*>(nullptr));
    // Data blocks sit one level deeper than the other pools: each pool in the list has a node list
    // of its own, and the used counts are added up over those nodes.
    for (FEMinNode* p = ObjDataPool.head; p; p = p->next)
        for (FEMinNode* node = static_cast<FESlotPool*>(p)->nodes.head; node; node = node->next)
            n += static_cast<FESlotNode*>(node)->usedCount;
    return n;
}

// Copies the characters before the terminator into a vector, which gtest can compare and print. A
// null pointer gives an empty vector, the same as an empty string.
std::vector<s16> Text(const s16* s) {
    std::vector<s16> out;
    for (; s && *s; ++s)
        out.push_back(*s);
    return out;
}
// The counterpart for u"" literals, so expected text can be compared with the engine's s16
// strings. Unlike the other overload it does not accept null.
std::vector<s16> Text(const char16_t* s) {
    std::vector<s16> out;
    for (; *s; ++s)
        out.push_back(static_cast<s16>(*s));
    return out;
}

// Lists the nodes in link order, without going into groups. The casts are unchecked, so it may
// only be given lists that hold objects.
std::vector<FEObject*> Children(const FEMinList& list) {
    std::vector<FEObject*> out;
    for (FEMinNode* n = list.head; n; n = n->next)
        out.push_back(static_cast<FEObject*>(n));
    return out;
}

// Each test loads packages through Load and leaves their release to TearDown, which then compares
// the pool counts with those taken in SetUp. A test that forgets nothing else is thereby also a
// check that loading and deleting give back every pooled item.
class FEPackageReaderTest : public testing::Test {
protected:
    void SetUp() override {
        engine.gameInterface = &host;
        host.files["Lib.fng"] = fng::write(fng::sample_library());
        // The baseline is taken before any load, and compared as a difference so that items
        // already in the pools do not matter.
        pooledBefore = PooledItemsInUse();
    }
    // Packages go before the libraries because library instances borrow key lists from the
    // library's objects. The count is only meaningful after both are gone.
    void TearDown() override {
        for (FEPackage* p : loaded)
            delete p;
        engine.libraryPackages.Purge();
        EXPECT_EQ(PooledItemsInUse(), pooledBefore) << "the front end's pools keep items";
    }
    // A successful load is remembered and deleted in TearDown, so tests must not delete the
    // package themselves. Several tests pass a temporary vector and go on using the package after
    // it has died, so a package must not keep pointers into the bytes.
    FEPackage* Load(const std::vector<u8>& bytes, bool asLibrary = false) {
        FEPackage* p = engine.LoadPackage(bytes.data(), static_cast<unsigned long>(bytes.size()), asLibrary);
        if (p) loaded.push_back(p);
        return p;
    }

    // The host is declared before the engine that points to it, so it is destroyed after the
    // engine.
    fe_test::RecordingHost host;
    FEEngine engine;
    std::vector<FEPackage*> loaded;
    long pooledBefore = 0;
};

TEST_F(FEPackageReaderTest, SamplePackageRoundTrip) {
    const std::vector<u8> bytes = fng::write(fng::sample_package());
    FEPackage* p = Load(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetName(), "Sample");
    EXPECT_EQ(p->GetNameHash(), FEHashUpper("Sample"));
    EXPECT_STREQ(p->GetFilename(), "Sample.fng");
    EXPECT_EQ(p->isLibrary, 0);
    // The library is fetched, given its resources and announced before the package asks for its
    // own resources. The list is exact, so an additional or reordered call fails the test.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"GetPackageData Lib.fng", "LoadResources D:Lib.fng 1",
                                                    "PackageWasLoaded D:Lib.fng", "LoadResources Sample.fng 2"}));

    // Libraries and resources.
    FEPackage* lib = engine.GetFirstLibrary();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->level, 1);
    EXPECT_EQ(lib->isLibrary, 1);
    // The engine finds the library under the key of "D:Lib.fng", while the package's own list
    // keeps the plain "Lib.fng".
    EXPECT_EQ(engine.FindLibraryPackage(fng::library_key("D:Lib.fng")), lib);
    ASSERT_EQ(p->libraryNames.GetNumElements(), 1);
    EXPECT_STREQ(p->libraryNames.GetHead()->GetName(), "Lib.fng");
    ASSERT_EQ(p->libraryRefCount, 1u);
    // The two halves of a reference: 7 is the object inside the library and 500 is the GUID its
    // copy takes in this package, as checked on the instance below.
    EXPECT_EQ(p->libraryRefs[0].key, 500u);
    EXPECT_EQ(p->libraryRefs[0].guid, 7u);
    ASSERT_EQ(p->resourceCount, 2);
    EXPECT_STREQ(p->resources[0].name, "back.tga");
    EXPECT_STREQ(p->resources[1].name, "title.gfn");
    EXPECT_EQ(p->resources[1].type, 2u);

    // The tree.
    const std::vector<FEObject*> top = Children(p->objects);
    // Only objects without a parent group are counted here. The image and the string hang under
    // the panel and appear in its child list instead.
    ASSERT_EQ(top.size(), 6u);
    FEGroup* panel = top[0]->AsGroup();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetPosition(), (FEVector3{100, 50, 0})); // "Init" evaluated at 0
    const std::vector<FEObject*> inPanel = Children(panel->children);
    ASSERT_EQ(inPanel.size(), 2u);

    FEImage* back = inPanel[0]->AsImage();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->guid, 11u);
    EXPECT_EQ(back->imageFlags, 3u);
    EXPECT_EQ(back->dataSize, 84u);
    EXPECT_EQ(back->resourceHandle, 100u);
    EXPECT_EQ(back->resourceUserData, 200u);
    EXPECT_EQ(back->GetColor(), FEColor(40, 0, 0, 0));
    EXPECT_EQ(back->GetData<FEVector3>(56), (FEVector3{1, 1, 1})); // "To" moved the step track to Size
    FEScript* init = back->FindScript(FE_SCRIPT_INIT_HASH);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(back->currentScript, init);
    EXPECT_EQ(init->currentTime, 0);
    ASSERT_EQ(init->trackCount, 2);
    EXPECT_EQ(init->tracks[0].GetFirstDeltaKey()->Next()->time, 60);
    EXPECT_EQ(init->tracks[1].interpType, 0);
    // The offset counts four-byte words: 14 * 4 = 56, the byte at which the size was read above.
    EXPECT_EQ(init->tracks[1].dataOffset, 14);
    ASSERT_EQ(init->events.count, 2);
    EXPECT_EQ(init->events.events[0].target, -1);
    FEScript* out = back->FindScript(FEHashUpper("Out"));
    ASSERT_NE(out, nullptr);
    // The follow-on is held as a pointer to a script of the same object, here from Out back to
    // Init, while Init itself ends its chain.
    EXPECT_EQ(out->nextScript, init);
    EXPECT_EQ(out->GetPlayMode(), FE_SCRIPT_PINGPONG);
    EXPECT_EQ(init->nextScript, nullptr);

    FEString* title = inPanel[1]->AsString();
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->label, "TITLE");
    EXPECT_EQ(title->labelHash, FEHashUpper("TITLE"));
    EXPECT_EQ(Text(title->text.GetString()), Text(u"Sample"));
    // The text needs far less than 32 characters. The capacity is tested as a lower bound, so a
    // larger buffer also passes.
    EXPECT_GE(title->text.GetCapacity(), 32u);
    EXPECT_EQ(title->justification, 2u);
    EXPECT_EQ(title->sl, 5u);
    EXPECT_EQ(title->sw, 6u);
    EXPECT_EQ(title->resourceHandle, 101u);
    ASSERT_EQ(p->buttonMap.count, 1u);
    EXPECT_EQ(p->buttonMap.buttons[0], title);
    const FEMessageResponse* accept = title->FindResponse(FEHashUpper("Pad_Accept"));
    ASSERT_NE(accept, nullptr);
    ASSERT_EQ(accept->count, 3u);
    // What a response carries depends on its kind: the first holds a hash in param, the second a
    // string reached through GetText.
    EXPECT_EQ(accept->responses[0].param, FEHashUpper("Start"));
    EXPECT_EQ(accept->responses[0].target, -1);
    EXPECT_STREQ(accept->responses[1].GetText(), "Next.fng");
    EXPECT_EQ(accept->responses[2].type, 0);

    // The library instance: a copy sharing the library's keys, its own follow-ons and answers.
    FEObject* copy = top[1];
    ASSERT_NE(copy->AsImage(), nullptr);
    EXPECT_EQ(copy->guid, 500u);
    // The instance must be a separate object, not the library's object 7 linked into this package.
    EXPECT_NE(copy, lib->FindObjectByGUID(7));
    EXPECT_TRUE(copy->flags & FE_OBJ_LIBRARY_INSTANCE);
    EXPECT_EQ(copy->resourceHandle, 100u); // the library object's
    FEScript* copyInit = copy->FindScript(FE_SCRIPT_INIT_HASH);
    FEScript* copyPulse = copy->FindScript(FEHashUpper("Pulse"));
    ASSERT_NE(copyInit, nullptr);
    ASSERT_NE(copyPulse, nullptr);
    // Init and Pulse follow each other in a ring. Both ends must be the copy's own scripts, or
    // playing the instance would run on into the library's.
    EXPECT_EQ(copyInit->nextScript, copyPulse);
    EXPECT_EQ(copyPulse->nextScript, copyInit);
    ASSERT_EQ(copyInit->trackCount, 2); // "Ti" added the position after the colour
    EXPECT_TRUE(copyInit->tracks[0].deltaKeys.IsReference());
    // The added track stands at the offset given by the table for positions, whereas the
    // retargeted step track above had an offset of its own.
    EXPECT_EQ(copyInit->tracks[1].dataOffset, FETrackOffsets[FE_TRACK_POSITION]);
    EXPECT_EQ(copy->GetPosition(), (FEVector3{320, 224, 0}));
    EXPECT_EQ(copy->GetColor(), FEColor(255, 255, 255, 128));
    EXPECT_EQ(copy->responses.GetNumElements(), 1);
    const FEMessageResponse* shine = copy->FindResponse(FEHashUpper("Shine"));
    ASSERT_NE(shine, nullptr);
    ASSERT_EQ(shine->count, 1u);
    EXPECT_EQ(shine->responses[0].type, 3);

    // List boxes.
    FEListBox* list = top[2]->AsListBox();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->numColumns, 2u);
    ASSERT_EQ(list->numRows, 2u);
    EXPECT_EQ(list->columns[1].position, 64.0f);
    EXPECT_EQ(list->rows[1].extra, 4u);
    const FEListBoxCell* c00 = list->GetPCellData(0, 0);
    EXPECT_EQ(c00->color, 0xFF102030u);
    EXPECT_EQ(c00->type, 1u);
    EXPECT_EQ(c00->resourceHandle, 100u);
    EXPECT_EQ(c00->scale, (FEPoint{2, 3}));
    EXPECT_EQ(c00->corners[2], 0.5f);
    EXPECT_EQ(Text(list->GetPCellData(1, 0)->text), Text(u"B"));
    EXPECT_EQ(list->GetPCellData(0, 1)->resourceHandle, 0u); // index -1
    EXPECT_EQ(list->GetPCellData(1, 1)->resourceHandle, 0u); // index 7: past the two requests
    EXPECT_EQ(list->GetPCellData(1, 1)->resourceUserData, 0u);
    EXPECT_EQ(list->speedY, 4.0f);
    EXPECT_EQ(list->viewWidth, 160.0f);
    EXPECT_FALSE(list->flags & FE_LIST_CLAMPED);

    FECodeListBox* code = top[3]->AsCodeListBox();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->visibleRows, 3u);
    // Three visible rows and three strings in all leave one column, so in the GetCell calls below
    // the first argument is the column and the second the row.
    EXPECT_EQ(code->stringCount, 3u);
    EXPECT_EQ(code->GetCell(0, 2)->justification, 2u);
    EXPECT_EQ(code->GetCell(0, 1)->scale, (FEPoint{1.5f, 1.5f}));
    EXPECT_EQ(code->flags, 0x0Fu);
    EXPECT_EQ(code->layout[1], 8u);
    EXPECT_EQ(code->game, &host);
    EXPECT_EQ(host.cellRequests.size(), 3u); // every visible cell filled

    // A type number such as 99 still produces an object, which keeps its type, its data and its
    // scripts.
    FEObject* odd = top[4];
    EXPECT_EQ(odd->type, 99u);
    EXPECT_EQ(odd->dataSize, 120u); // "TypS" asks for more than the base 68
    EXPECT_EQ(odd->GetData<float>(0), 1.0f);
    EXPECT_EQ(odd->GetData<u32>(8), 3u);
    EXPECT_NE(top[5]->AsMovie(), nullptr);
    // This takes in the library instance and the object of type 99 as well: each top-level object
    // must come out of the load with Init as its current script.
    for (FEObject* o : top) {
        ASSERT_NE(o->currentScript, nullptr);
        EXPECT_EQ(o->currentScript->nameHash, FE_SCRIPT_INIT_HASH);
    }

    // Package responses and target lists.
    const FEMessageResponse* back2 = p->FindResponse(FEHashUpper("Pad_Back"));
    ASSERT_NE(back2, nullptr);
    EXPECT_EQ(back2->responses[1].type, 705);
    ASSERT_EQ(p->targetListCount, 1u);
    const FEMsgTargetList* refresh = p->GetMessageTargets(FEHashUpper("Refresh"));
    ASSERT_NE(refresh, nullptr);
    ASSERT_EQ(refresh->count, 2u); // GUID 99 names no object
    // Targets are resolved to object pointers, and both of these lie inside the panel, so the
    // search by GUID has to reach into groups.
    EXPECT_EQ(refresh->targets[0], back);
    EXPECT_EQ(refresh->targets[1], title);
}

// Each case alters a description of a one-object package, has it written and loaded, and then
// looks at the result. The alterations stay small so that a failure points at a single rule of the
// format.
TEST_F(FEPackageReaderTest, SmallCasesOfTheFormat) {
    // The starting point of each case is a single model with GUID 5, the number the checks use to
    // find it.
    const auto plain = [] {
        fng::Package p;
        p.objects.push_back(fng::Object::Make(FE_Model, "Thing", 5));
        return p;
    };
    struct Case {
        const char* what;
        std::function<void(fng::Package&)> build;
        // An ASSERT inside a check leaves only that lambda, so the remaining cases still run.
        std::function<void(FEPackage*)> check;
    };
    const Case cases[] = {
        {"version 0x20000 and no libraries", [](fng::Package&) {},
         [](FEPackage* p) {
             EXPECT_EQ(p->libraryRefCount, 0u);
             EXPECT_EQ(p->libraryNames.GetNumElements(), 0);
         }},
        {"LibR of 24 bytes: two references",
         [](fng::Package& p) { p.libraryRefs = {{1, 2, 3}, {4, 5, 6}}; },
         [](FEPackage* p) {
             // 24 bytes for two references means three words each. The key is the first word and
             // the GUID the last, so looking up key 4 gives 6.
             ASSERT_EQ(p->libraryRefCount, 2u);
             EXPECT_EQ(p->FindLibraryReference(4)->guid, 6u);
         }},
        {"no requests: no name block", [](fng::Package&) {},
         [](FEPackage* p) {
             // Without requests both pointers stay null, so code walking the resources must go by
             // the count.
             EXPECT_EQ(p->resourceCount, 0);
             EXPECT_EQ(p->resources, nullptr);
             EXPECT_EQ(p->resourceNames, nullptr);
         }},
        {"Ot 0 makes no object",
         [](fng::Package& p) {
             // Placed in front of the model and given a text and a script, so that the reader has
             // to pass over data that belongs to no object and still read the next object
             // correctly.
             fng::Object none = fng::Object::Make(0, "Nothing", 6);
             none.kindTags = {fng::tags::string_text(u"x")};
             none.scripts = {fng::Script::Init(10)};
             p.objects.insert(p.objects.begin(), none);
         },
         [](FEPackage* p) {
             ASSERT_EQ(p->objects.GetNumElements(), 1);
             EXPECT_EQ(p->FindObjectByGUID(5)->type, static_cast<u32>(FE_Model));
         }},
        {"an unknown PA and a PA naming no group: top level",
         [](fng::Package& p) {
             fng::Object a = fng::Object::Make(FE_Image, "A", 7);
             a.parent = 1234;
             fng::Object b = fng::Object::Make(FE_Image, "B", 8);
             // GUID 5 does exist, but it is the model, which cannot hold children. The object is
             // kept at top level and not dropped.
             b.parent = 5;
             p.objects.push_back(a);
             p.objects.push_back(b);
         },
         [](FEPackage* p) { EXPECT_EQ(p->objects.GetNumElements(), 3); }},
        {"St \"AB\" reads back as A and B",
         [](fng::Package& p) {
             fng::Object s = fng::Object::Make(FE_String, "S", 7);
             s.kindTags = {fng::tags::string_text(u"AB")};
             p.objects.push_back(s);
         },
         [](FEPackage* p) {
             EXPECT_EQ(Text(p->FindObjectByGUID(7)->AsString()->text.GetString()), Text(u"AB"));
         }},
        {"St and Ct without a terminator end at the tag",
         [](fng::Package& p) {
             fng::Object s = fng::Object::Make(FE_String, "S", 7);
             s.kindTags = {fng::Payload().utf16(u"XYZ", false).tag("St")};
             fng::Object l = fng::Object::Make(FE_List, "L", 8);
             // The Ct payload is three bytes long: two for Q and a lone 0x41. Half a character
             // must not be read as text, nor may the missing half be taken from what follows the
             // tag.
             l.kindTags = {fng::tags::list_size(1, 1), fng::tags::cell_colour(0xFFFFFFFF), fng::tags::cell_type(2),
                           fng::Payload().utf16(u"Q", false).u8v(0x41).tag("Ct")};
             p.objects.push_back(s);
             p.objects.push_back(l);
         },
         [](FEPackage* p) {
             EXPECT_EQ(Text(p->FindObjectByGUID(7)->AsString()->text.GetString()), Text(u"XYZ"));
             EXPECT_EQ(Text(p->FindObjectByGUID(8)->AsListBox()->GetPCellData(0, 0)->text), Text(u"Q"));
         }},
        {"Mt with GUIDs 5 and 99: one target",
         [](fng::Package& p) { p.targets = {{77, {5, 99}}}; },
         [](FEPackage* p) {
             ASSERT_NE(p->GetMessageTargets(77), nullptr);
             // GUID 99 matches no object, so it is left out of the count and does not remain as a
             // null target.
             EXPECT_EQ(p->GetMessageTargets(77)->count, 1u);
         }},
        {"short Kd and EV change nothing",
         [](fng::Package& p) {
             fng::Script s = fng::Script::Init(50);
             fng::Track t;
             t.field = FE_TRACK_POSITION;
             s.tracks = {t};
             // Both payloads are 8 bytes, too short for a key or an event. The track itself must
             // survive, with no delta keys and its base still zero.
             s.extraTags = {fng::Payload().u32v(0).u32v(1).tag("Kd"), fng::Payload().u32v(1).u32v(2).tag("EV")};
             p.objects[0].scripts = {s};
         },
         [](FEPackage* p) {
             const FEScript* s = p->FindObjectByGUID(5)->currentScript;
             ASSERT_EQ(s->trackCount, 1);
             EXPECT_FALSE(s->tracks[0].HasDeltaKeys());
             EXPECT_EQ(s->tracks[0].baseKey.Get<FEVector3>(), (FEVector3{}));
             EXPECT_EQ(s->events.count, 0);
         }},
        {"SA copies at most the block's words; data blocks of the kind's size",
         [](fng::Package& p) {
             // 40 words are 160 bytes, but the model's block holds 68, which is 17 words. The word
             // at byte 64 is the last that fits, and it must still be filled.
             p.objects[0].initial = std::vector<u32>(40, 7);
             p.objects.push_back(fng::Object::Make(FE_CBVImage, "Corners", 6));
         },
         [](FEPackage* p) {
             EXPECT_EQ(p->FindObjectByGUID(5)->dataSize, 68u);
             EXPECT_EQ(p->FindObjectByGUID(5)->GetData<u32>(64), 7u);
             EXPECT_EQ(p->FindObjectByGUID(6)->dataSize, 148u);
         }},
        {"unknown chunks and tags are skipped by their size",
         [](fng::Package& p) {
             // The unknown pieces have odd sizes of 5 and 1 bytes at several levels. If the reader
             // stepped over them by a wrong amount, it would lose its place and the script length
             // of 10 would not be read.
             p.extraChunks = {{"Zzzz", {1, 2, 3, 4, 5}}};
             p.objects[0].kindTags = {fng::Payload().u32v(7).tag("Zz")};
             p.objects[0].extraChunks = {{"Wxyz", {9}}};
             p.objects[0].scripts = {fng::Script::Init(10)};
             p.objects[0].scripts[0].extraTags = {fng::Payload().u8v(1).tag("Q?")};
         },
         [](FEPackage* p) { EXPECT_EQ(p->FindObjectByGUID(5)->currentScript->length, 10); }},
        {"interp types other than 0, 1 and 3 are kept",
         [](fng::Package& p) {
             fng::Script s = fng::Script::Init(50);
             fng::Track t;
             t.interpType = 2;
             s.tracks = {t};
             p.objects[0].scripts = {s};
         },
         [](FEPackage* p) { EXPECT_EQ(p->FindObjectByGUID(5)->currentScript->tracks[0].interpType, 2); }},
        {"Butn counts objects; the last Butn wins; buttons past it are not registered",
         [](fng::Package& p) {
             p.objects[0].flags = FE_OBJ_BUTTON;
             p.objects.push_back(fng::Object::Make(FE_Image, "B", 6, FE_OBJ_BUTTON));
             // Two objects are flagged as buttons but the map is given room for one. The first in
             // file order takes the place, and the second must not be written past the end.
             p.buttonCount = 1;
         },
         [](FEPackage* p) {
             ASSERT_EQ(p->buttonMap.count, 1u);
             EXPECT_EQ(p->buttonMap.buttons[0]->guid, 5u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so no alteration carries over into the next.
        fng::Package package = plain();
        c.build(package);
        FEPackage* p = Load(fng::write(package));
        // Unlike the asserts in the checks, this one ends the whole test, as there is no package
        // left to look at.
        ASSERT_NE(p, nullptr);
        c.check(p);
    }
}

// Names can be dropped to save storage, but the hashes have to stay, because objects and scripts
// are looked up by them.
TEST_F(FEPackageReaderTest, NamesAreKeptOnlyWhenAsked) {
    // The switches act while a package is being read, so they have to be set before Load.
    engine.keepObjectNames = 0;
    engine.keepScriptNames = 0;
    FEPackage* p = Load(fng::write(fng::sample_package()));
    ASSERT_NE(p, nullptr);
    FEObject* title = p->FindObjectByHash(FEHashUpper("Title"));
    ASSERT_NE(title, nullptr); // by the hash of "OP"
    EXPECT_EQ(title->GetName(), nullptr);
    EXPECT_EQ(title->AsString()->label, nullptr);
    EXPECT_EQ(title->currentScript->GetName(), nullptr);
    // The script's text is gone but its hash is still there, which is also how Out is found below.
    EXPECT_EQ(title->currentScript->nameHash, FE_SCRIPT_INIT_HASH);
    EXPECT_NE(p->FindObjectByGUID(11)->FindScript(FEHashUpper("Out")), nullptr);
}

TEST_F(FEPackageReaderTest, LibrariesAreSharedAndKept) {
    const std::vector<u8> bytes = fng::write(fng::sample_package());
    host.giveOwnership = true; // the engine frees the library's bytes
    ASSERT_NE(Load(bytes), nullptr);
    ASSERT_NE(Load(bytes), nullptr);
    // Both packages need the library but the host is asked for its bytes once; the second load
    // finds it already in the engine.
    EXPECT_EQ(host.CallsStarting("GetPackageData").size(), 1u);
    ASSERT_EQ(engine.libraryPackages.GetNumElements(), 1);
    // The level counts the loads that took the library: it was 1 after a single load in the round
    // trip and is 2 after two.
    EXPECT_EQ(engine.GetFirstLibrary()->level, 2);

    // A load that fails later keeps the reference it took.
    host.loadResult = 0;
    EXPECT_EQ(Load(bytes), nullptr);
    EXPECT_EQ(engine.GetFirstLibrary()->level, 3);

    // Loaded as a library itself: flagged, no values evaluated.
    host.loadResult = 1;
    FEPackage* asLibrary = Load(fng::write(fng::sample_library()), true);
    ASSERT_NE(asLibrary, nullptr);
    EXPECT_EQ(asLibrary->isLibrary, 1);
    EXPECT_EQ(asLibrary->FindObjectByGUID(7)->GetColor(), FEColor());
}

TEST_F(FEPackageReaderTest, ResourcesTheGameCannotLoadFailTheLoad) {
    fng::Package p = fng::sample_package();
    // With the library gone, the LoadResources call that fails must be the package's own. The
    // references and the instance have to go as well, since they rely on the library.
    p.libraries.clear();
    p.libraryRefs.clear();
    // The description is a flat list in which the panel's two children take places 1 and 2. That
    // puts the instance at 3, although it is the second object at top level.
    p.objects.erase(p.objects.begin() + 3); // the instance
    host.loadResult = 0;
    EXPECT_EQ(Load(fng::write(p)), nullptr);
    // Nothing was loaded, so the host must not be asked to unload anything while the failed
    // package is taken down.
    EXPECT_EQ(host.CallsStarting("UnloadResources").size(), 0u);
}

// Each variant must give no package and a debug text that contains its own message, so being
// refused for some other reason does not pass. That nothing is left in the pools is checked by
// TearDown.
TEST_F(FEPackageReaderTest, RefusedFilesNameTheirFaultAndLeaveNothing) {
    for (const fng::HostileVariant& v : fng::hostile_variants()) {
        SCOPED_TRACE(v.name);
        engine.libraryPackages.Purge(); // libraries loaded on the way stay loaded
        // Replaces all the host's files, because a variant may have its fault in a library and not
        // in the package itself.
        host.files = v.libraries;
        fe_test::DebugCapture capture;
        EXPECT_EQ(Load(v.bytes), nullptr);
        EXPECT_NE(fe_test::DebugCapture::Text().find(v.message), std::string::npos)
            << "debug text: " << fe_test::DebugCapture::Text();
    }
    // Cut short anywhere, the sample is refused or read, never read past its end.
    const std::vector<u8> bytes = fng::write(fng::sample_package());
    // The last variant left its own set of files in the host, so the proper library has to be put
    // back for the cuts that get as far as loading it.
    host.files["Lib.fng"] = fng::write(fng::sample_library());
    // 7 shares no factor with 4, so the cuts fall at every position within a four-byte word: 0, 7,
    // 14 and 21 leave 0, 3, 2 and 1. The full length is never reached, as n stays below the size.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        // The cut is a vector of its own with just n bytes. Passing a shorter length over the full
        // buffer would leave valid bytes behind the end, and a read past it could go unnoticed.
        const std::vector<u8> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_EQ(Load(cut), nullptr) << n;
    }
}

} // namespace fe_reader_test
