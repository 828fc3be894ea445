/*
 * Checks that the built-in shaders compile and link under desktop GL and GL ES, and that a faulty
 * one is reported. Each parameterised test first creates a real context of the requested flavour
 * and is skipped when there is no EGL display. The preamble test works on strings alone and needs
 * no context.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/render/egl_context.h"
#include "engine/render/shaders.h"
#include "render_fixture.h"

namespace Testing {
namespace {

class ShaderCompileTest : public ::testing::TestWithParam<Engine::GlApi> {
 protected:
  void SetUp() override {
    std::string reason;
    if (!Engine::EglContext::DisplayAvailable(&reason)) {
      GTEST_SKIP() << "no EGL display: " << reason;
    }
    mContext = Engine::EglContext::Create(GetParam(), &reason);
    ASSERT_TRUE(mContext) << ApiName(GetParam()) << ": " << reason;
  }

  // Compiling needs a current GL context and CheckShaderBuilds is handed none, so this one is kept
  // alive through the test body.
  std::unique_ptr<Engine::EglContext> mContext;
};

TEST_P(ShaderCompileTest, EveryBuiltinShaderCompilesAndLinks) {
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(Engine::BuiltinShaders().empty());
  for (const Engine::ShaderSource& shader : Engine::BuiltinShaders()) {
    std::string log;
    EXPECT_TRUE(Engine::CheckShaderBuilds(shader, GetParam(), &log))
        << shader.name << " in " << ApiName(GetParam()) << " (" << mContext->Description() << "):\n"
        << log;
  }
}

TEST_P(ShaderCompileTest, ContextIsOfTheRequestedFlavour) {
  const std::string description = mContext->Description();
  // The version string of a GL ES context contains "OpenGL ES", which desktop contexts lack.
  const bool es = description.find("OpenGL ES") != std::string::npos;
  EXPECT_EQ(es, GetParam() == Engine::GlApi::Gles30) << description;
}

// The vertex stage is valid and the fragment stage uses an undeclared name, so the log has to name
// the stage that failed.
TEST_P(ShaderCompileTest, BrokenShaderFailsWithCompilerLog) {
  const Engine::ShaderSource broken{"broken", "void main() { gl_Position = vec4(0.0); }",
                                    "out vec4 c; void main() { c = undefined_value; }"};
  std::string log;
  EXPECT_FALSE(Engine::CheckShaderBuilds(broken, GetParam(), &log));
  EXPECT_NE(log.find("fragment"), std::string::npos) << log;
}

TEST(ShaderPreambleTest, VersionLinePerApi) {
  using Engine::GlApi;
  using Engine::ShaderStage;
  EXPECT_EQ(Engine::ShaderPreamble(GlApi::Desktop33, ShaderStage::Vertex), "#version 330 core\n");
  const std::string es = Engine::ShaderPreamble(GlApi::Gles30, ShaderStage::Fragment);
  // Searching backwards from position 0 can only match at the start, making this a prefix test.
  // GLSL wants the version directive ahead of other code.
  EXPECT_EQ(es.rfind("#version 300 es\n", 0), 0u);
  // GL ES fragment shaders have no default float precision, so the preamble must supply one.
  EXPECT_NE(es.find("precision highp float;"), std::string::npos);
  for (const Engine::ShaderSource& shader : Engine::BuiltinShaders()) {
    // The sources leave the version line to the preamble.
    EXPECT_EQ(std::string(shader.vertex).find("#version"), std::string::npos) << shader.name;
    EXPECT_EQ(std::string(shader.fragment).find("#version"), std::string::npos) << shader.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Apis, ShaderCompileTest,
                         ::testing::Values(Engine::GlApi::Desktop33, Engine::GlApi::Gles30),
                         ApiParamName);

}  // namespace
}  // namespace Testing
