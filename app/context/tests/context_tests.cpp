#include "context/Context.h"

#include <gtest/gtest.h>

TEST(Context, StartsEmptyAndKeepsWhatTheLastWriterLeft) {
    app::resetContext();
    const app::Context& c = app::context();
    // Every text starts empty and every number 0.
    for (const QString* text : {&c.ClienteActual, &c.AutosActual, &c.NumExpedienteActual, &c.UsuarioActual,
                                &c.PrefijoTarea, &c.JuzgadoListado, &c.MailPara, &c.MailCC, &c.MailCCO,
                                &c.MailAsunto, &c.MailCuerpo, &c.DepartamentoListado})
        EXPECT_TRUE(text->isEmpty());
    for (qint64 number : {c.ExpedienteActual, c.OficioRelacionado, c.UltimaEmision, c.DeudorActual})
        EXPECT_EQ(number, 0);
    for (qint16 flag : {c.CargarEscritoActual, c.ContextoCliente, c.CarpetaVuelveAClientes,
                        c.CuentaCorrDesdePrincipal, c.DeudoresDesdePrincipal, c.CCDeudorDesdePrincipal,
                        c.AgendaDesdeCliente, c.MailDesdeEditor, c.CuentaNueva, c.OpcionCarpeta,
                        c.OrigenEditor, c.ModoGrillaEscritos, c.EscritoNuevo, c.PlantillaNueva})
        EXPECT_EQ(flag, 0);
    EXPECT_EQ(c.BajaUsuario, 0);
    EXPECT_EQ(c.NombreAdministrador, QStringLiteral("Jefeturaprima"));

    // One copy for the whole program: what one window writes, the next one reads.
    app::context().ClienteActual = QStringLiteral("1234");
    app::context().UsuarioActual = QStringLiteral("  ana ");
    EXPECT_EQ(app::context().ClienteActual, QStringLiteral("1234"));
    EXPECT_EQ(app::context().UsuarioActual, QStringLiteral("  ana ")); // blanks kept
    app::resetContext();
    EXPECT_TRUE(app::context().ClienteActual.isEmpty());
}

TEST(Context, IdsBeyondSixteenBitsArePassedWhole) {
    app::resetContext();
    // A firm's 40,000th case and a receipt number past four thousand million.
    app::context().ExpedienteActual = 40000;
    app::context().OficioRelacionado = 70000;
    app::context().UltimaEmision = 5'000'000'000LL;
    app::context().DeudorActual = 32768;
    EXPECT_EQ(app::context().ExpedienteActual, 40000);
    EXPECT_EQ(app::context().OficioRelacionado, 70000);
    EXPECT_EQ(app::context().UltimaEmision, 5'000'000'000LL);
    EXPECT_EQ(app::context().DeudorActual, 32768);
    app::resetContext();
    EXPECT_EQ(app::context().ExpedienteActual, 0);
}
