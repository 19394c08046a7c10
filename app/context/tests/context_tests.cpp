#include "context/Context.h"

#include <gtest/gtest.h>

#include <limits>
#include <type_traits>

// The types the windows rely on: 16-bit integers ("Integer"), texts, one 32-bit long.
#define TEXT_VARIABLE(name) static_assert(std::is_same_v<decltype(app::Context::name), QString>);
#define INTEGER_VARIABLE(name) static_assert(std::is_same_v<decltype(app::Context::name), qint16>);
TEXT_VARIABLE(ClienteActual)
TEXT_VARIABLE(AutosActual)
TEXT_VARIABLE(NumExpedienteActual)
TEXT_VARIABLE(UsuarioActual)
TEXT_VARIABLE(PrefijoTarea)
TEXT_VARIABLE(JuzgadoListado)
TEXT_VARIABLE(MailPara)
TEXT_VARIABLE(MailCC)
TEXT_VARIABLE(MailCCO)
TEXT_VARIABLE(MailAsunto)
TEXT_VARIABLE(MailCuerpo)
TEXT_VARIABLE(DepartamentoListado)
INTEGER_VARIABLE(ExpedienteActual)
INTEGER_VARIABLE(OficioRelacionado)
INTEGER_VARIABLE(CargarEscritoActual)
INTEGER_VARIABLE(ContextoCliente)
INTEGER_VARIABLE(CarpetaVuelveAClientes)
INTEGER_VARIABLE(CuentaCorrDesdePrincipal)
INTEGER_VARIABLE(DeudoresDesdePrincipal)
INTEGER_VARIABLE(CCDeudorDesdePrincipal)
INTEGER_VARIABLE(AgendaDesdeCliente)
INTEGER_VARIABLE(MailDesdeEditor)
INTEGER_VARIABLE(CuentaNueva)
INTEGER_VARIABLE(UltimaEmision)
INTEGER_VARIABLE(DeudorActual)
INTEGER_VARIABLE(OpcionCarpeta)
INTEGER_VARIABLE(OrigenEditor)
INTEGER_VARIABLE(ModoGrillaEscritos)
INTEGER_VARIABLE(EscritoNuevo)
INTEGER_VARIABLE(PlantillaNueva)
static_assert(std::is_same_v<decltype(app::Context::BajaUsuario), qint32>);
#undef TEXT_VARIABLE
#undef INTEGER_VARIABLE

TEST(Context, StartsEmptyAndKeepsWhatTheLastWriterLeft) {
    app::resetContext();
    const app::Context& c = app::context();
    // Every text starts empty and every number 0.
    for (const QString* text : {&c.ClienteActual, &c.AutosActual, &c.NumExpedienteActual, &c.UsuarioActual,
                                &c.PrefijoTarea, &c.JuzgadoListado, &c.MailPara, &c.MailCC, &c.MailCCO,
                                &c.MailAsunto, &c.MailCuerpo, &c.DepartamentoListado})
        EXPECT_TRUE(text->isEmpty());
    for (qint16 number : {c.ExpedienteActual, c.OficioRelacionado, c.CargarEscritoActual, c.ContextoCliente,
                          c.CarpetaVuelveAClientes, c.CuentaCorrDesdePrincipal, c.DeudoresDesdePrincipal,
                          c.CCDeudorDesdePrincipal, c.AgendaDesdeCliente, c.MailDesdeEditor, c.CuentaNueva,
                          c.UltimaEmision, c.DeudorActual, c.OpcionCarpeta, c.OrigenEditor,
                          c.ModoGrillaEscritos, c.EscritoNuevo, c.PlantillaNueva})
        EXPECT_EQ(number, 0);
    EXPECT_EQ(c.BajaUsuario, 0);

    // One copy for the whole program: what one window writes, the next one reads.
    app::context().ClienteActual = QStringLiteral("1234");
    app::context().ExpedienteActual = 17;
    app::context().UsuarioActual = QStringLiteral("  ana ");
    EXPECT_EQ(app::context().ClienteActual, QStringLiteral("1234"));
    EXPECT_EQ(app::context().ExpedienteActual, 17);
    EXPECT_EQ(app::context().UsuarioActual, QStringLiteral("  ana ")); // blanks kept
    EXPECT_EQ(std::numeric_limits<decltype(c.ExpedienteActual)>::max(), 32767);
    app::resetContext();
    EXPECT_EQ(app::context().ExpedienteActual, 0);
}
