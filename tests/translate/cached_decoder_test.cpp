// The merged decoder's two branches taken out as models of their own, over
// generated merged decoders shaped as the hub exports them (the whole decoder
// in each branch, bench/translate/make_opus_shape_model.py, with float and
// int8 weights) and as the tests' echo model has it (an If inside a larger
// graph, models/make_translation_model.py).

#include "translate/cached_decoder.h"

#include <gtest/gtest.h>

#include "inference/graph_editing/branch_promotion.h"
#include "inference/graph_editing/shared_weights.h"
#include "support/python_models.h"
#include "support/temp_dir.h"
#include "translate/greedy_decoding.h"
#include "translate/translation_models.h"
#include "support/unicode_tables.h"

namespace pagora {
namespace {

struct ModelSource {
    const char* label;
    const char* script;
    const char* options;
    std::vector<std::string> texts;
};

const ModelSource kSources[] = {
    {"opus-small", "bench/translate/make_opus_shape_model.py", "--small", {"the quick fox", "a b c d e f g", "x"}},
    {"opus-small-int8", "bench/translate/make_opus_shape_model.py", "--small --int8", {"jumps over", "lazy dog s"}},
    {"echo", "tests/translate/models/make_translation_model.py", "--variant echo", {"b c d", "e", "f g"}},
};

class CachedDecoder : public ::testing::TestWithParam<ModelSource> {
protected:
    // The decoders are held against whole translations, which tokenize.
    void SetUp() override { PAGORA_SKIP_WITHOUT_UNICODE_TABLES(); }
    std::filesystem::path folder() const {
        const ModelSource& source = GetParam();
        const auto folder =
            testing::generated_models(source.script, std::string("cached-") + source.label, source.options);
        EXPECT_FALSE(folder.empty());
        return folder;
    }
    std::array<ModelBytes, 4> files() const {
        const auto folder = this->folder();
        std::array<ModelBytes, 4> bytes;
        for (std::size_t i = 0; i < 4; ++i) bytes[i] = testing::read_bytes(folder / TRANSLATION_MODEL_FILES[i]);
        return bytes;
    }
    std::shared_ptr<TranslationModel> load(TranslateState& state, const std::array<ModelBytes, 4>& bytes) const {
        Status loaded = load_translation_model(state, "opus-mt-en-de", bytes);
        EXPECT_TRUE(loaded.ok()) << loaded.error();
        return state.find("opus-mt-en-de");
    }
};

std::vector<float> values_of(const OrtValue* value) {
    auto copied = copy_float_tensor(value);
    EXPECT_TRUE(copied.ok()) << copied.error();
    return copied.ok() ? copied->values : std::vector<float>{};
}

// Runs five steps of one group through the merged decoder and through the
// model's branch sessions, and holds every output of each branch against the
// merged decoder's.
void expect_steps_of_the_merged_decoder(TranslationModel& model_entry, std::span<const std::uint8_t> merged_bytes,
                                        const std::vector<std::string>& texts) {
    TranslationModel* model = &model_entry;
    ASSERT_TRUE(model->decoder.cached.has_value());
    // The merged decoder as it is, with weights of its own.
    auto merged = session_from_bytes(merged_bytes);
    ASSERT_TRUE(merged.ok()) << merged.error();
    const Session& cached = *model->decoder.cached;
    EXPECT_EQ(cached.output_names().front(), "logits");
    for (const std::string& name : cached.output_names()) EXPECT_TRUE(is_cached_step_output(name)) << name;
    // The first step's session is the uncached branch, with every output of
    // the merged decoder and neither the switch nor the caches as inputs.
    const Session& first_step = model->decoder.first;
    EXPECT_EQ(first_step.output_names(), merged->output_names());
    for (const std::string& name : first_step.input_names()) {
        EXPECT_TRUE(name == "encoder_attention_mask" || name == "input_ids" || name == "encoder_hidden_states") << name;
    }

    // Encode the texts as one group, as generate_translations does.
    const auto rows = static_cast<std::int64_t>(texts.size());
    std::vector<std::vector<std::int64_t>> ids;
    std::size_t longest = 1;
    for (const auto& text : texts) {
        ids.push_back(*model->tokenizer.encode(text, true));
        longest = std::max(longest, ids.back().size());
    }
    std::vector<std::int64_t> input(texts.size() * longest, model->pad_token_id), mask(texts.size() * longest, 0);
    for (std::size_t r = 0; r < ids.size(); ++r) {
        std::copy(ids[r].begin(), ids[r].end(), input.begin() + static_cast<std::ptrdiff_t>(r * longest));
        std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(r * longest), ids[r].size(), 1);
    }
    const auto length = static_cast<std::int64_t>(longest);
    auto input_tensor = *Tensor::int64(input, {rows, length});
    auto mask_tensor = *Tensor::int64(mask, {rows, length});
    const SessionInput encoder_inputs[] = {{"input_ids", input_tensor.value()},
                                           {"attention_mask", mask_tensor.value()}};
    auto encoded = model->encoder.run(encoder_inputs);
    ASSERT_TRUE(encoded.ok()) << encoded.error();

    const auto heads = static_cast<std::int64_t>(model->decoder_attention_heads);
    const auto head_size = static_cast<std::int64_t>(model->head_size);
    auto zeros = *Tensor::float32(std::vector<float>(texts.size() * model->decoder_attention_heads * model->head_size),
                                  {rows, heads, 1, head_size});
    auto first = *Tensor::boolean({false}, {1});
    auto later = *Tensor::boolean({true}, {1});
    std::vector<std::int64_t> current(texts.size(), model->decoder_start_token_id);
    // Step 0's outputs hold the cross-attention cache; the previous step's the
    // decoder's own.
    std::shared_ptr<SessionOutputs> step_zero, previous;
    for (int step = 0; step < 5; ++step) {
        auto current_tensor = *Tensor::int64(current, {rows, 1});
        std::vector<std::string> names;
        for (std::size_t i = 0; i < model->decoder_layers; ++i) {
            for (const char* kind : {"decoder", "encoder"}) {
                for (const char* part : {"key", "value"}) {
                    names.push_back(std::to_string(i) + "." + kind + "." + part);
                }
            }
        }
        std::vector<SessionInput> inputs = {{"encoder_attention_mask", mask_tensor.value()},
                                            {"input_ids", current_tensor.value()},
                                            {"encoder_hidden_states", encoded->at(0)}};
        std::vector<std::string> past_names;
        for (const std::string& name : names) past_names.push_back("past_key_values." + name);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const bool own = names[i].find(".decoder.") != std::string::npos;
            const OrtValue* value =
                step == 0 ? zeros.value() : (own ? *previous : *step_zero).find("present." + names[i]);
            inputs.push_back({past_names[i], value});
        }
        inputs.push_back({"use_cache_branch", step == 0 ? first.value() : later.value()});
        auto outputs = merged->run(inputs);
        ASSERT_TRUE(outputs.ok()) << outputs.error();
        // The branch of this step on its own, given only the inputs it takes.
        const Session& branch = step == 0 ? first_step : cached;
        std::vector<SessionInput> branch_inputs;
        for (const SessionInput& input : inputs) {
            const auto& taken = branch.input_names();
            if (std::find(taken.begin(), taken.end(), input.name) != taken.end()) branch_inputs.push_back(input);
        }
        auto branch_outputs = branch.run(branch_inputs);
        ASSERT_TRUE(branch_outputs.ok()) << branch_outputs.error();
        for (const std::string& name : branch.output_names()) {
            EXPECT_EQ(values_of(branch_outputs->find(name)), values_of(outputs->find(name)))
                << name << " at step " << step;
        }
        const auto logits = values_of(outputs->find("logits"));
        const std::size_t vocabulary = logits.size() / texts.size();
        for (std::size_t r = 0; r < texts.size(); ++r) {
            current[r] = greedy_choice(std::span(logits).subspan(r * vocabulary, vocabulary), model->pad_token_id);
        }
        previous = std::make_shared<SessionOutputs>(std::move(*outputs));
        if (step == 0) step_zero = previous;
    }
}

TEST_P(CachedDecoder, GivesTheMergedDecodersLogitsAndCaches) {
    const auto bytes = files();
    TranslateState state;
    auto model = load(state, bytes);
    ASSERT_TRUE(model);
    expect_steps_of_the_merged_decoder(*model, bytes[1], GetParam().texts);
}

TEST_P(CachedDecoder, BranchesOverSharedWeightsLeftOutOfTheirModelsGiveTheMergedDecodersValues) {
    // The generated weights are too small to be shared on a load; here every
    // initializer either branch reads is, as the weights of a real model are:
    // the branches' models hold references in their place, and the runtime
    // takes the values (and what its optimisers read) from the one copy.
    const auto bytes = files();
    TranslateState state;
    auto model = load(state, bytes);
    ASSERT_TRUE(model);
    auto cached_reads = branch_reads(bytes[1], "use_cache_branch", true);
    auto first_reads = branch_reads(bytes[1], "use_cache_branch", false);
    ASSERT_TRUE(cached_reads.ok() && first_reads.ok());
    std::vector<std::string> names = *cached_reads;
    names.insert(names.end(), first_reads->begin(), first_reads->end());
    auto weights = SharedWeights::from_model(bytes[1], 0, names);
    ASSERT_TRUE(weights.ok()) << weights.error();
    ASSERT_GT((*weights)->count(), 0u);
    auto first_model = first_step_model(bytes[1]);
    auto cached_model = cached_branch_model(bytes[1]);
    ASSERT_TRUE(first_model.ok() && cached_model.ok());
    // The opus-shaped branches leave out the bytes of the weights they hold
    // (the echo model's are all too small for that).
    OnnxModel left_out = *cached_model;
    if (std::string_view(GetParam().label).starts_with("opus")) {
        EXPECT_FALSE((*weights)->leave_out_of(left_out.graph).empty());
        EXPECT_LT(write_onnx_model(left_out).size(), write_onnx_model(*cached_model).size());
    }

    auto first = session_from_model(std::move(first_model).value(), *weights);
    auto cached = session_from_model(std::move(cached_model).value(), *weights);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(cached.ok()) << cached.error();
    model->decoder = DecoderSessions{std::move(first).value(), std::move(cached).value()};
    expect_steps_of_the_merged_decoder(*model, bytes[1], GetParam().texts);
}

TEST_P(CachedDecoder, TranslatesAsTheMergedDecoderAlone) {
    const auto bytes = files();
    TranslateState state;
    auto model = load(state, bytes);
    ASSERT_TRUE(model && model->decoder.cached.has_value());
    std::vector<std::string> texts = GetParam().texts;
    for (std::size_t i = 0; i < 10; ++i) texts.push_back(texts[i % texts.size()] + " " + texts[(i + 1) % texts.size()]);
    auto with_branch = translate_in_batches(state, *model, texts, std::nullopt);
    ASSERT_TRUE(with_branch.ok()) << with_branch.error();
    auto merged = session_from_bytes(bytes[1]);
    ASSERT_TRUE(merged.ok()) << merged.error();
    model->decoder = DecoderSessions{std::move(merged).value(), std::nullopt};
    auto merged_only = translate_in_batches(state, *model, texts, std::nullopt);
    ASSERT_TRUE(merged_only.ok()) << merged_only.error();
    EXPECT_EQ(*with_branch, *merged_only);
}

TEST_P(CachedDecoder, TranslatesFromTheMappedFilesAsFromTheirBytes) {
    // A copy of the files, since a load deletes the files of its paths that fail.
    testing::TempDir copy;
    std::array<std::filesystem::path, 4> paths;
    for (std::size_t i = 0; i < 4; ++i) {
        paths[i] = copy / TRANSLATION_MODEL_FILES[i];
        std::filesystem::create_directories(paths[i].parent_path());
        std::filesystem::copy_file(folder() / TRANSLATION_MODEL_FILES[i], paths[i]);
    }
    const auto bytes = files();
    TranslateState from_bytes, from_files;
    auto model = load(from_bytes, bytes);
    ASSERT_TRUE(load_translation_model(from_files, "opus-mt-en-de", bytes, paths).ok());
    auto mapped = from_files.find("opus-mt-en-de");
    ASSERT_TRUE(model && mapped && mapped->decoder.cached.has_value());
    // The files may go once the model is loaded: a delete removes them.
    std::filesystem::remove_all(copy / "onnx");

    std::vector<std::string> texts = GetParam().texts;
    for (std::size_t i = 0; i < 10; ++i) texts.push_back(texts[i % texts.size()] + " " + texts[(i + 1) % texts.size()]);
    auto expected = translate_in_batches(from_bytes, *model, texts, std::nullopt);
    ASSERT_TRUE(expected.ok()) << expected.error();
    for (int run = 0; run < 2; ++run) {
        auto answer = translate_in_batches(from_files, *mapped, texts, std::nullopt);
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(*answer, *expected);
    }
}

INSTANTIATE_TEST_SUITE_P(GeneratedDecoders, CachedDecoder, ::testing::ValuesIn(kSources),
                         [](const auto& info) {
                             std::string name = info.param.label;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(DecoderSessions, KeepTheMergedDecoderAloneWithoutABranchToTakeOut) {
    const auto folder = testing::generated_models("tests/inference/models/make_branch_models.py", "branch-models");
    ASSERT_FALSE(folder.empty());
    // A model without use_cache_branch still loads, as it is.
    auto plain = decoder_sessions(testing::read_bytes(folder / "plain.onnx"));
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_FALSE(plain->cached.has_value());
    EXPECT_EQ(plain->first.output_names(), std::vector<std::string>{"y"});

    // Bytes the runtime refuses fail with the runtime's own text.
    const ModelBytes garbage = {'n', 'o', 't', ' ', 'o', 'n', 'n', 'x'};
    auto refused = decoder_sessions(garbage);
    auto direct = session_from_bytes(garbage);
    ASSERT_FALSE(refused.ok());
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(refused.error(), direct.error());
}

}  // namespace
}  // namespace pagora
