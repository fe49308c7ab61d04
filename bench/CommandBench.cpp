// A command round trip three ways: through the infrastructure's run-by-name path (what every
// script engine uses), through the typed path, and the same HC_ sequence called directly.
#include "BenchSupport.h"

#include <hoops/hc.h>
#include <orbcommands/CommandRunner.h>
#include <orbviz/View3DAdapterHoops.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using lumobench::CommandSession;

void RequireTrue(const std::shared_ptr<WeakValue>& result) {
    if (!result || result->AsBool() == nullptr || !*result->AsBool()) {
        throw std::runtime_error("the command did not report success");
    }
}

void BM_SetLineWidth_ByName(benchmark::State& state) {
    const OrbStrongModule& module = CommandSession::Instance().Module();
    CommandCall call;
    call.positional.push_back(WeakValue::MakeInteger(3));
    for (auto _ : state) {
        std::shared_ptr<WeakValue> result = RunCommandByName(module, "SetLineWidth", call);
        benchmark::DoNotOptimize(result.get());
    }
    RequireTrue(RunCommandByName(module, "SetLineWidth", call));
}
BENCHMARK(BM_SetLineWidth_ByName);

void BM_SetLineWidth_Typed(benchmark::State& state) {
    const OrbStrongModule& module = CommandSession::Instance().Module();
    for (auto _ : state) {
        TypedCommand command(module, "SetLineWidth");
        command.SetInt("width", 3);
        command.Run();
        benchmark::DoNotOptimize(command.GetBool());
    }
}
BENCHMARK(BM_SetLineWidth_Typed);

// The typed path on one command object made once: what is left when the creation is not paid.
void BM_SetLineWidth_TypedReused(benchmark::State& state) {
    TypedCommand command(CommandSession::Instance().Module(), "SetLineWidth");
    command.SetInt("width", 3);
    for (auto _ : state) {
        command.Run();
        benchmark::DoNotOptimize(command.GetBool());
    }
}
BENCHMARK(BM_SetLineWidth_TypedReused);

// The floor: the command's own HC_ sequence.
void BM_SetLineWidth_DirectHC(benchmark::State& state) {
    const HC_KEY picture = CommandSession::Instance().View().GetPictureKey();
    for (auto _ : state) {
        HC_Open_Segment_By_Key(picture);
        HC_Set_Line_Weight(3);
        HC_Close_Segment();
    }
}
BENCHMARK(BM_SetLineWidth_DirectHC);

void BM_Version_ByName(benchmark::State& state) {
    const OrbStrongModule& module = CommandSession::Instance().Module();
    const CommandCall call;
    for (auto _ : state) {
        std::shared_ptr<WeakValue> result = RunCommandByName(module, "Version", call);
        benchmark::DoNotOptimize(result.get());
    }
}
BENCHMARK(BM_Version_ByName);

void BM_Version_Typed(benchmark::State& state) {
    const OrbStrongModule& module = CommandSession::Instance().Module();
    for (auto _ : state) {
        TypedCommand command(module, "Version");
        command.Run();
        std::wstring text = command.GetWString();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Version_Typed);

void BM_Version_TypedReused(benchmark::State& state) {
    TypedCommand command(CommandSession::Instance().Module(), "Version");
    for (auto _ : state) {
        command.Run();
        std::wstring text = command.GetWString();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Version_TypedReused);

// The floor: Version makes no HC_ call; its work is the version text, widened byte by byte.
void BM_Version_Direct(benchmark::State& state) {
    for (auto _ : state) {
        const std::string narrow = OrbVizHoops::View3DAdapterHoops::HoopsVersion();
        std::wstring wide;
        wide.reserve(narrow.size());
        for (const char byte : narrow) {
            wide.push_back(static_cast<wchar_t>(static_cast<signed char>(byte)));
        }
        benchmark::DoNotOptimize(wide.data());
    }
}
BENCHMARK(BM_Version_Direct);

} // namespace
