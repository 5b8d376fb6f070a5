#pragma once
// Qt Serial Bus's RTU server, the independent slave of the interop tests,
// on a device at 9600 8N1.

#include <QModbusRtuSerialServer>
#include <QSerialPort>
#include <QVariant>

#include <string>

namespace velt::test {

inline void setRtuLine(QModbusRtuSerialServer& server, const std::string& device, int address = 1)
{
    server.setConnectionParameter(QModbusDevice::SerialPortNameParameter, QString::fromStdString(device));
    server.setConnectionParameter(QModbusDevice::SerialBaudRateParameter, QSerialPort::Baud9600);
    server.setConnectionParameter(QModbusDevice::SerialDataBitsParameter, QSerialPort::Data8);
    server.setConnectionParameter(QModbusDevice::SerialParityParameter, QSerialPort::NoParity);
    server.setConnectionParameter(QModbusDevice::SerialStopBitsParameter, QSerialPort::OneStop);
    server.setServerAddress(address);
}

} // namespace velt::test
