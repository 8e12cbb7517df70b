// libFuzzer target: any byte sequence as a model file, a block template and a settings file.
// Loading must end in one of LoadModel's results (more than 32,767 elements among the refusals); a
// model that loaded must save, and what it saves must load again and save to the same bytes;
// walking, describing, propagating and clearing what a hostile file built must stay inside the
// model.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "model/defaults.h"
#include "model/model_file.h"
#include "model/settings.h"

using namespace fv;

namespace {

void ExerciseModel(tScreen &doc) {
    for (int i = 0; i < doc.Count(); ++i) {
        tElement *e = doc.At(i);
        (void)e->Describe();
        (void)e->CentreX();
        (void)e->HitTest(0, 0);
        if (tBlock *b = e->AsBlock())
            PropagateToClones(doc, *b);
    }
    for (int i = 0; i < doc.Count(); ++i)
        if (tBlock *b = doc.At(i)->AsBlock())
            UnlinkClone(doc, *b);
    while (doc.Count() > 0)
        doc.DestroyAt(doc.Count() - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    tRecordingSink sink;
    {
        tScreen doc;
        tLoadOutcome out = LoadModelFromBytes(doc, bytes, "fuzz.FVG", sink);
        // A model of more elements than positions address is one of the rejected inputs.
        if (doc.Count() > MaxModelElements)
            std::abort();
        if (out.Ok()) {
            std::vector<std::uint8_t> first;
            try {
                first = ModelImage(doc);
            } catch (const tWriteError &) {
                std::abort(); // a model that loads must save
            }
            tScreen again;
            if (!LoadModelFromBytes(again, first, "fuzz.FVG", sink).Ok())
                std::abort();
            if (ModelImage(again) != first)
                std::abort();
            ExerciseModel(again);
        }
        ExerciseModel(doc);
    }
    // The rest of the input as a template body of each block kind.
    for (int kind : {kindStart, kindProcess, kindSync, kindAssemble, kindStop}) {
        tScreen doc;
        tBinaryReader r(bytes);
        try {
            auto e = LoadElement(r, kind, ModelFileVersion, doc);
            if (e)
                doc.Insert(0, std::move(e));
        } catch (const tReadError &) {
        }
    }
    try {
        tSettings s = DecodeSettings(bytes);
        s.Header = tFileHeader{}; // the writer always writes the current header
        if (DecodeSettings(EncodeSettings(s)) != s)
            std::abort();
    } catch (const tReadError &) {
    }
    return 0;
}
