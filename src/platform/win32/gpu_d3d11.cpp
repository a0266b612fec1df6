// The terrain descriptor search as a Direct3D 11 compute shader.
#include <windows.h>
#include <d3d11.h>
#include <d3dcompiler.h>

#include "platform/gpu.hpp"
#include "platform/win32/com_ref.hpp"

namespace zn::platform {
namespace {

constexpr UINT QUERY_BYTES = 48;

class GpuMatcher final : public GpuBackend {
 public:
  explicit GpuMatcher(std::string_view shader_source) : shader_source_(shader_source) {}
  ~GpuMatcher() override { destroy_gpu_matcher(); }

  bool init_gpu_matcher(const void* descriptors, std::uint32_t descriptor_count,
                        const std::uint64_t* ranges, std::uint32_t range_count) override;
  bool submit_query(const void* query, std::uint32_t range_count) override;
  GpuReadback try_read_results(std::uint32_t* result, std::uint32_t range_count) override;
  void yield_processor() override { SwitchToThread(); }
  std::string_view failed_step() const override { return failed_step_; }

 private:
  bool fail(const char* step) {
    failed_step_ = step;
    return false;
  }
  bool create_structured_buffer(const void* data, UINT element_count, UINT stride,
                                ComRef<ID3D11ShaderResourceView>& view);
  void destroy_gpu_matcher();

  std::string_view shader_source_;
  std::string_view failed_step_;
  // Released in reverse order by destroy_gpu_matcher.
  ComRef<ID3D11Device> device_;
  ComRef<ID3D11DeviceContext> context_;
  ComRef<ID3D11ComputeShader> shader_;
  ComRef<ID3D11ShaderResourceView> features_view_;
  ComRef<ID3D11ShaderResourceView> ranges_view_;
  ComRef<ID3D11Buffer> query_buffer_;
  ComRef<ID3D11Buffer> result_buffer_;
  ComRef<ID3D11Buffer> staging_buffer_;
  ComRef<ID3D11UnorderedAccessView> result_view_;
};

bool GpuMatcher::create_structured_buffer(const void* data, UINT element_count, UINT stride,
                                          ComRef<ID3D11ShaderResourceView>& view) {
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = element_count * stride;
  desc.Usage = D3D11_USAGE_IMMUTABLE;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  desc.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
  desc.StructureByteStride = stride;
  D3D11_SUBRESOURCE_DATA initial{};
  initial.pSysMem = data;
  ComRef<ID3D11Buffer> buffer;
  if (FAILED(device_->CreateBuffer(&desc, &initial, buffer.put()))) return false;
  // The view keeps the buffer alive.
  return SUCCEEDED(device_->CreateShaderResourceView(buffer.get(), nullptr, view.put()));
}

bool GpuMatcher::init_gpu_matcher(const void* descriptors, std::uint32_t descriptor_count,
                                  const std::uint64_t* ranges, std::uint32_t range_count) {
  context_.reset();
  device_.reset();
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1,
                               D3D11_SDK_VERSION, device_.put(), nullptr, context_.put()))) {
    return fail("device");
  }
  ComRef<ID3DBlob> code;
  if (FAILED(D3DCompile(shader_source_.data(), shader_source_.size(), nullptr, nullptr, nullptr,
                        "main", "cs_5_0", D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, code.put(),
                        nullptr))) {
    return fail("compile");
  }
  if (FAILED(device_->CreateComputeShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                          shader_.put()))) {
    return fail("shader");
  }
  if (!create_structured_buffer(descriptors, descriptor_count, 16, features_view_)) {
    return fail("descriptor buffer");
  }
  if (!create_structured_buffer(ranges, range_count, 8, ranges_view_)) return fail("range buffer");

  D3D11_BUFFER_DESC query{};
  query.ByteWidth = QUERY_BYTES;
  query.Usage = D3D11_USAGE_DEFAULT;
  query.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  if (FAILED(device_->CreateBuffer(&query, nullptr, query_buffer_.put())))
    return fail("query buffer");

  D3D11_BUFFER_DESC result{};
  result.ByteWidth = 4 * range_count;
  result.Usage = D3D11_USAGE_DEFAULT;
  result.BindFlags = D3D11_BIND_UNORDERED_ACCESS;
  result.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
  result.StructureByteStride = 4;
  if (FAILED(device_->CreateBuffer(&result, nullptr, result_buffer_.put())))
    return fail("result buffer");
  if (FAILED(
          device_->CreateUnorderedAccessView(result_buffer_.get(), nullptr, result_view_.put()))) {
    return fail("result view");
  }

  D3D11_BUFFER_DESC staging{};
  staging.ByteWidth = 4 * range_count;
  staging.Usage = D3D11_USAGE_STAGING;
  staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  if (FAILED(device_->CreateBuffer(&staging, nullptr, staging_buffer_.put()))) {
    return fail("staging buffer");
  }

  ID3D11ShaderResourceView* views[] = {features_view_.get(), ranges_view_.get()};
  context_->CSSetShaderResources(0, 2, views);
  context_->CSSetShader(shader_.get(), nullptr, 0);
  ID3D11Buffer* constants[] = {query_buffer_.get()};
  context_->CSSetConstantBuffers(0, 1, constants);
  ID3D11UnorderedAccessView* uavs[] = {result_view_.get()};
  context_->CSSetUnorderedAccessViews(0, 1, uavs, nullptr);
  return true;
}

bool GpuMatcher::submit_query(const void* query, std::uint32_t range_count) {
  context_->UpdateSubresource(query_buffer_.get(), 0, nullptr, query, 0, 0);
  context_->Dispatch(range_count, 1, 1);
  context_->CopyResource(staging_buffer_.get(), result_buffer_.get());
  context_->Flush();
  return true;
}

GpuReadback GpuMatcher::try_read_results(std::uint32_t* result, std::uint32_t range_count) {
  D3D11_MAPPED_SUBRESOURCE mapped{};
  const HRESULT hr =
      context_->Map(staging_buffer_.get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped);
  if (hr == DXGI_ERROR_WAS_STILL_DRAWING) return GpuReadback::still_drawing;
  if (FAILED(hr)) return GpuReadback::failed;
  CopyMemory(result, mapped.pData, std::size_t{range_count} * 4);
  context_->Unmap(staging_buffer_.get(), 0);
  return GpuReadback::ready;
}

void GpuMatcher::destroy_gpu_matcher() {
  result_view_.reset();
  staging_buffer_.reset();
  result_buffer_.reset();
  query_buffer_.reset();
  ranges_view_.reset();
  features_view_.reset();
  shader_.reset();
  context_.reset();
  device_.reset();
}

}  // namespace

std::unique_ptr<GpuBackend> create_gpu_backend(std::string_view shader_source) {
  return std::make_unique<GpuMatcher>(shader_source);
}

}  // namespace zn::platform
