#include "net/IQKSocketChannel.h"

#include "__posix__/Bsd.h"
#include "base/QKExceptions.h"

namespace qkfoundation {
namespace net {

int IQKSocketChannel::GetIntOption(int level, int option) {
  int value = 0;
  int length = sizeof value;
  GetSockOpt(level, option, &value, length);
  return value;
}

void IQKSocketChannel::SetIntOption(int level, int option, int value) {
  SetSockOpt(level, option, &value, sizeof value);
}

int IQKSocketChannel::GetReceiveBufferSize() {
  return GetIntOption(SOL_SOCKET, SO_RCVBUF);
}

void IQKSocketChannel::SetReceiveBufferSize(int size) {
  SetIntOption(SOL_SOCKET, SO_RCVBUF, size);
}

int IQKSocketChannel::GetSendBufferSize() {
  return GetIntOption(SOL_SOCKET, SO_SNDBUF);
}

void IQKSocketChannel::SetSendBufferSize(int size) {
  SetIntOption(SOL_SOCKET, SO_SNDBUF, size);
}

int IQKSocketChannel::GetSoError() {
  return GetIntOption(SOL_SOCKET, SO_ERROR);
}

int IQKSocketChannel::GetSoTimeout() {
  base::QKNotYetImplemented::Throw("int qkfoundation::net::IQKSocketChannel::GetSoTimeout()");
}

void IQKSocketChannel::SetSoTimeout(int) {
  base::QKNotYetImplemented::Throw("void qkfoundation::net::IQKSocketChannel::SetSoTimeout(int)");
}

int IQKSocketChannel::GetSoLinger() {
  base::QKNotYetImplemented::Throw("int qkfoundation::net::IQKSocketChannel::GetSoLinger()");
}

void IQKSocketChannel::SetSoLinger(bool, int) {
  base::QKNotYetImplemented::Throw(
      "void qkfoundation::net::IQKSocketChannel::SetSoLinger(bool, int)");
}

}  // namespace net
}  // namespace qkfoundation
