// A command round trip several ways, against the same HC_ sequence called directly:
//   ByName        run by name with script values (what every script engine uses), on the
//                 command object the module keeps;
//   ByNameFresh   the same call while the kept object is held, so each call makes, declares
//                 and frees a command object of its own: what every call cost before the
//                 module kept one;
//   Prepared      the slot-based typed call a binding makes (PreparedCommand worked out once,
//                 one CommandInvocation per call);
//   Scalar        the one-step call of a command taking one bool or int, which the binding
//                 makes for such a command (PreparedCommand::CallScalar);
//   Typed         the typed path by property name, one TypedCommand per call;
//   TypedReused   one TypedCommand made once and run again and again.
// Each benchmark also reports the heap allocations one call makes ("allocs").
#include "BenchSupport.h"
#include "TypedCommand.h"

#include <hoops/hc.h>
#include <orbcommands/CommandRunner.h>
#include <orbviz/View3DAdapterHoops.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using lumobench::CommandSession;

// Runs one benchmark loop and reports the allocations per iteration.
template <class Body> void Measure(benchmark::State& state, Body&& body) {
    const std::uint64_t before = lumobench::AllocationsOfThisThread();
    for (auto _ : state) {
        body();
    }
    const std::uint64_t made = lumobench::AllocationsOfThisThread() - before;
    state.counters["allocs"] =
        static_cast<double>(made) /
        static_cast<double>(state.iterations() == 0 ? 1 : state.iterations());
}

void RequireTrue(const std::shared_ptr<WeakValue>& result) {
    if (!result || result->AsBool() == nullptr || !*result->AsBool()) {
        throw std::runtime_error("the command did not report success");
    }
}

const OrbStrongModule& Module() {
    return CommandSession::Instance().Module();
}

CommandCall WidthCall() {
    CommandCall call;
    call.positional.push_back(WeakValue::MakeInteger(3));
    return call;
}

void BM_SetLineWidth_ByName(benchmark::State& state) {
    const CommandCall call = WidthCall();
    const OrbStrongModule& module = Module();
    const std::string name = "SetLineWidth"; // made once, as a script engine holds it
    RequireTrue(RunCommandByName(module, name, call));
    Measure(state, [&] {
        std::shared_ptr<WeakValue> result = RunCommandByName(module, name, call);
        benchmark::DoNotOptimize(result.get());
    });
}
BENCHMARK(BM_SetLineWidth_ByName);

void BM_SetLineWidth_ByNameFresh(benchmark::State& state) {
    const CommandCall call = WidthCall();
    const PreparedCommand command(Module(), "SetLineWidth");
    const CommandInvocation holder(command); // holds the kept object for the whole loop
    const OrbStrongModule& module = Module();
    const std::string name = "SetLineWidth"; // made once, as a script engine holds it
    RequireTrue(RunCommandByName(module, name, call));
    Measure(state, [&] {
        std::shared_ptr<WeakValue> result = RunCommandByName(module, name, call);
        benchmark::DoNotOptimize(result.get());
    });
}
BENCHMARK(BM_SetLineWidth_ByNameFresh);

void BM_SetLineWidth_Prepared(benchmark::State& state) {
    const PreparedCommand command(Module(), "SetLineWidth");
    const std::size_t width = command.GetArgumentSlots().at(0);
    Measure(state, [&] {
        CommandInvocation call(command);
        call.SetInt(width, 3);
        call.Run();
        benchmark::DoNotOptimize(call.GetBool());
    });
}
BENCHMARK(BM_SetLineWidth_Prepared);

void BM_SetLineWidth_Scalar(benchmark::State& state) {
    const PreparedCommand command(Module(), "SetLineWidth");
    if (!command.IsScalarCall() || command.CallScalar(3) != 1) {
        throw std::runtime_error("SetLineWidth is no scalar call or did not report success");
    }
    Measure(state, [&] { benchmark::DoNotOptimize(command.CallScalar(3)); });
}
BENCHMARK(BM_SetLineWidth_Scalar);

void BM_SetLineWidth_Typed(benchmark::State& state) {
    const OrbStrongModule& module = Module();
    Measure(state, [&] {
        TypedCommand command(module, "SetLineWidth");
        command.SetInt("width", 3);
        command.Run();
        benchmark::DoNotOptimize(command.GetBool());
    });
}
BENCHMARK(BM_SetLineWidth_Typed);

void BM_SetLineWidth_TypedReused(benchmark::State& state) {
    TypedCommand command(Module(), "SetLineWidth");
    command.SetInt("width", 3);
    Measure(state, [&] {
        command.Run();
        benchmark::DoNotOptimize(command.GetBool());
    });
}
BENCHMARK(BM_SetLineWidth_TypedReused);

// The floor: the command's own HC_ sequence.
void BM_SetLineWidth_DirectHC(benchmark::State& state) {
    const HC_KEY picture = CommandSession::Instance().View().GetPictureKey();
    Measure(state, [&] {
        HC_Open_Segment_By_Key(picture);
        HC_Set_Line_Weight(3);
        HC_Close_Segment();
    });
}
BENCHMARK(BM_SetLineWidth_DirectHC);

void BM_Version_ByName(benchmark::State& state) {
    const CommandCall call;
    const OrbStrongModule& module = Module();
    const std::string name = "Version"; // made once, as a script engine holds it
    Measure(state, [&] {
        std::shared_ptr<WeakValue> result = RunCommandByName(module, name, call);
        benchmark::DoNotOptimize(result.get());
    });
}
BENCHMARK(BM_Version_ByName);

void BM_Version_ByNameFresh(benchmark::State& state) {
    const CommandCall call;
    const PreparedCommand command(Module(), "Version");
    const CommandInvocation holder(command);
    const OrbStrongModule& module = Module();
    const std::string name = "Version"; // made once, as a script engine holds it
    Measure(state, [&] {
        std::shared_ptr<WeakValue> result = RunCommandByName(module, name, call);
        benchmark::DoNotOptimize(result.get());
    });
}
BENCHMARK(BM_Version_ByNameFresh);

void BM_Version_Prepared(benchmark::State& state) {
    const PreparedCommand command(Module(), "Version");
    Measure(state, [&] {
        CommandInvocation call(command);
        call.Run();
        std::wstring text = call.GetWString();
        benchmark::DoNotOptimize(text.data());
    });
}
BENCHMARK(BM_Version_Prepared);

void BM_Version_Typed(benchmark::State& state) {
    const OrbStrongModule& module = Module();
    Measure(state, [&] {
        TypedCommand command(module, "Version");
        command.Run();
        std::wstring text = command.GetWString();
        benchmark::DoNotOptimize(text.data());
    });
}
BENCHMARK(BM_Version_Typed);

void BM_Version_TypedReused(benchmark::State& state) {
    TypedCommand command(Module(), "Version");
    Measure(state, [&] {
        command.Run();
        std::wstring text = command.GetWString();
        benchmark::DoNotOptimize(text.data());
    });
}
BENCHMARK(BM_Version_TypedReused);

// The floor: Version makes no HC_ call; its work is the version text, widened byte by byte.
void BM_Version_Direct(benchmark::State& state) {
    Measure(state, [&] {
        const std::string narrow = OrbVizHoops::View3DAdapterHoops::HoopsVersion();
        std::wstring wide;
        wide.reserve(narrow.size());
        for (const char byte : narrow) {
            wide.push_back(static_cast<wchar_t>(static_cast<signed char>(byte)));
        }
        benchmark::DoNotOptimize(wide.data());
    });
}
BENCHMARK(BM_Version_Direct);

} // namespace
